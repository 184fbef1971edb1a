#pragma once
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;
class Connection;

// The one description of the library file: six tables, their columns in
// the order the screens address them, and the SQL that creates them.
namespace schema {

enum class ColumnType { Text, Int16, Date, AutoNumber };

struct Column {
    QString name;
    ColumnType type;
};

struct Table {
    QString name;
    std::vector<Column> columns;
};

const std::vector<Table>& tables();
// nullptr when the name is not one of the six tables.
const Table* find(const QString& tableName);

// The CHECK constraint of a column as SQL (empty when it has none).
QString checkExpression(const Column& column);
// The SQL of the file (SQLite) or of a server (PostgreSQL). On a server the
// five tables without a loan number end in a column "rowid", an identity
// that stands for the file's own rowid: it keeps the order rows were added
// in and names a row for writing it back. The screens never see it.
enum class Dialect { File, Server };

// The complete DDL: tables, UNIQUE keys, CHECKs and indexes.
QString createSql(Dialect dialect = Dialect::File);
// The statements of createSql one by one (a server runs them one at a time).
QStringList createStatements(Dialect dialect);

// The column that names a row on both engines: 借阅编号 for the loans
// (on the file it is the rowid itself), otherwise rowid.
QString identityColumn(const QString& tableName);
// The table's own columns, joined by ", ", in their order.
QString columnList(const Table& table);

// Throws DbError when the file's main schema is not exactly the one
// createSql() makes: the six STRICT tables with their definitions and
// indexes, plus SQLite's own sqlite_sequence and sqlite_stat1. Any trigger,
// view, other table or index, or a changed definition is refused. Reads
// sqlite_schema only, never a row, so it can run before anything else.
void checkSchema(sqlite3* db);
// The same for a server: exactly the six tables, their columns with type,
// NOT NULL, default and identity, their keys, indexes and CHECKs; no other
// table, view, sequence, trigger, rule or policy in the schema.
void verifyServer(Connection& conn);

} // namespace schema
