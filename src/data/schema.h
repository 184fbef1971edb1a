#pragma once
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;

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

// The complete DDL: tables, UNIQUE keys, CHECKs and indexes.
QString createSql();

// Throws DbError when the file's main schema is not exactly the one
// createSql() makes: the six STRICT tables with their definitions and
// indexes, plus SQLite's own sqlite_sequence and sqlite_stat1. Any trigger,
// view, other table or index, or a changed definition is refused. Reads
// sqlite_schema only, never a row, so it can run before anything else.
void checkSchema(sqlite3* db);

} // namespace schema
