#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// The library's tables as data, version by version. Nothing here is SQL of
// one engine: each engine writes its own DDL from these definitions and
// checks a database against them (sqlite_schema.h, pg_schema.h).
class Connection;

namespace schema {

// Integer: a whole number of 64 bits that names a row of another table
// (a loan's 借阅编号 kept after the loan has gone).
enum class ColumnType { Text, Int16, Date, AutoNumber, Integer };

// What a column is besides its type.
enum ColumnFlag : unsigned {
    NoFlag = 0,
    Key = 1,         // a record key: UNIQUE
    ZeroDefault = 2, // a number that starts at 0 (the reader's held count)
};

// What a new row of a category, book or reader table must give in a column
// beyond its type (rowrules.h tests it). The messages are the add screens'
// own, translated in the rowrules context.
struct Rules {
    int asked = 0;                    // a required text: its place in the order the add screen tests its fields, from 1
    const char* blank = nullptr;      // what is said when it is blank
    QStringList choices = {};         // the only values it may take (empty: any)
    const char* notChoice = nullptr;  // what is said of another value
    QString listedIn = {};            // the table that lists its categories
    const char* duplicate = nullptr;  // for the key: what is said when it is taken
    QString absent = {};              // the value it takes when a row leaves it out
};

struct Column {
    QString name;
    ColumnType type;
    unsigned flags = NoFlag;
    Rules rules = {};
    bool is(ColumnFlag f) const { return (flags & f) != 0; }
};

struct Table {
    QString name;
    std::vector<Column> columns;
};

// One change on the way from the version before, in order. A table or an
// index is made from its definition, so that both engines make the same
// one; anything else (moving or filling rows) is a statement written for
// each engine.
struct Step {
    // CreateOrderedIndex: an index that also serves ranges and order (dates).
    // CreatePairIndex: an ordered index of two columns (equal first, in
    // order of the second). DropIndex: removes the index a step before made
    // on that table and column. Fill: the version's fill runs here (so that
    // a later step may drop what it read); without one it runs after the
    // version's last step. DropTable: removes a table of an earlier version
    // with its indexes; its name is never used again. CreateTermIndex: the
    // books' search index (`table` its name, `second` the books' table), in
    // each engine's own inverted-index machinery: see searchterms.h.
    // ServerTermIndex: the server's search index made anew from the terms
    // the program now looks up (the file's index is left as it is).
    enum class Kind { CreateTable, CreateIndex, CreateOrderedIndex, Run, CreatePairIndex, DropIndex, Fill, DropTable,
                      CreateTermIndex, ServerTermIndex };
    Kind kind;
    QString table;  // CreateTable: one of the version's tables; CreateIndex: the table
    QString column; // CreateIndex: the column, compared for equality only; CreateOrderedIndex: the column
    QString fileSql, serverSql; // Run: one statement each
    QString second; // CreatePairIndex: the second column
};

// The name both engines give the index of a CreateIndex, CreateOrderedIndex
// or CreatePairIndex step (and that a DropIndex step removes).
QString indexName(const Step& step);



// A version of the library's schema: the tables it adds to the version
// before, and the steps that lead there from it.
struct Version {
    int number;      // 1, 2, …
    int userVersion; // what the file's PRAGMA user_version holds (0 for version 1)
    std::vector<Table> tables;
    std::vector<Step> steps;
    // What our code writes into the new tables once the steps have run is
    // versions::fill, so that the schema, which the writers of those tables
    // read, names none of them.
};

// Oldest first; version 1 is the six tables, version 2 adds the loan
// history (借阅历史, 在借信息, 续借记录) and the settings (系统设置).
const std::vector<Version>& versions();
// The newest version: what the program and the tools make and expect.
const Version& current();
// nullptr when no version has that number.
const Version* version(int number);
// The version a file's PRAGMA user_version marks, or nullptr.
const Version* byUserVersion(int userVersion);

// Every table of the newest version, in the order the versions add them.
const std::vector<Table>& tables();
// nullptr when the name is not one of them.
const Table* find(const QString& tableName);
// The tables of a version and of the versions before it, less those a
// step up to that version dropped.
std::vector<const Table*> tablesOf(int versionNumber);
// The definition of a table of any version, dropped or not (the steps
// that make it), or nullptr.
const Table* definition(const QString& tableName);

// The column that names a row on both engines: 借阅编号 for the loans
// (on the file it is the rowid itself), otherwise rowid. On a server the
// five tables without a loan number end in a column "rowid", an identity
// that stands for the file's own rowid: it keeps the order rows were added
// in and names a row for writing it back. The screens never see it.
QString identityColumn(const QString& tableName);
// The table's own columns, joined by ", ", in their order.
QString columnList(const Table& table);
// The automatic number of a table, or nullptr.
const Column* autoNumber(const Table& table);

} // namespace schema
