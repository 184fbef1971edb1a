#pragma once
#include "schema.h"

struct sqlite3;

// The library's schema in SQLite's words: the DDL of each step and the
// check that a file's schema is exactly the one those steps make.
namespace sqlite_schema {

// The CHECK constraint of a column as SQL (empty when it has none).
QString checkExpression(const schema::Column& column);
// What PRAGMA application_id holds in every file of version 2 on ("LNDR").
// Files of version 1 hold 0 there, as SQLite leaves it.
inline constexpr int kApplicationId = 0x4C4E4452;

// The statements of one step.
QStringList statements(const schema::Step& step);
// Every statement that makes a new file of a version (by default the
// newest), and the same as one text with ";" after each.
QStringList createStatements(int version = schema::current().number);
QString createSql(int version = schema::current().number);

// The statements that mark a file as being of `version` (none for version 1).
QStringList markStatements(int version);
// The steps from version `from` to version `to`, then the mark of `to`.
QStringList upgradeStatements(int from, int to = schema::current().number);
// The version the file's header names: the number of a known version, or
// the number a newer version would have (above schema::current()). Throws
// DbError for a negative version or another program's application_id.
// Reads the header only.
int storedVersion(sqlite3* db);

// Throws DbError when the file's main schema is not exactly the one
// createSql(version) makes: the STRICT tables with their definitions and
// indexes, plus SQLite's own sqlite_sequence and sqlite_stat1. Any trigger,
// view, other table or index, or a changed definition is refused. Reads
// sqlite_schema only, never a row, so it can run before anything else.
void check(sqlite3* db, int version = schema::current().number);

} // namespace sqlite_schema
