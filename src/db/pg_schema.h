#pragma once
#include "schema.h"
#include "datatext.h"

class Connection;
class PgEngine;

// The library's schema in PostgreSQL's words: the DDL of each step and the
// check that a server's schema is exactly the one those steps make.
namespace pg_schema {

// The statements of one step.
QStringList statements(const schema::Step& step);
// Every statement that makes the tables of a version (by default the
// newest) in an empty database, one at a time.
QStringList createStatements(int version = schema::current().number);

// The one-row table that holds a server's schema version from version 2
// on (a file keeps it in PRAGMA user_version); a server without it is of
// version 1.
inline const QString kVersionTable = u"架构版本"_data;
// The steps from version `from` to version `to`, then the version table
// made or set to `to`.
QStringList upgradeStatements(int from, int to = schema::current().number);
// What marks a library of version `from` as version `to`.
QStringList markStatements(int from, int to = schema::current().number);
// The version the server's version table names (1 without the table);
// may be above schema::current(). Throws DbError when the table is not
// exactly ours or does not hold exactly one row.
int storedVersion(PgEngine& engine);
// The same on a connection open on a server.
int storedVersion(Connection& conn);

// Throws DbError when the library's schema is not exactly the one
// createStatements(version) makes: the tables, their columns with type,
// NOT NULL, default, identity and collation, their keys, indexes and CHECKs;
// no other table, view, sequence, trigger, rule or policy, and no function,
// operator, cast, collation, type or other code in the schema.
void verify(PgEngine& engine, int version = schema::current().number);

// Refuses a library schema that anyone but the library's owner (the owner
// of its tables; before they exist, the connected role) could put objects
// in: it must be owned by that owner (or by a superuser), and no other
// role may have CREATE on it. The message names the role and the statement
// that puts it right. Reads the catalogue only.
void checkOwner(PgEngine& engine);

// What a desk's role needs on a library of `version` in `schemaName`, as
// the GRANT statements its owner runs: the rows of every table (not the
// tables themselves: a desk cannot change the schema), the version table
// to read, and the sequence of each table's identity. Made from the
// schema's own list, so a version that adds a table adds its grant.
QStringList deskGrants(const QString& role, const QString& schemaName = QStringLiteral("public"),
                       int version = schema::current().number);
// Empty when the connected role has every right deskGrants gives; else
// the refusal, naming the schema, table or sequence it lacks a right on,
// with the statements that give them. Reads the catalogue only; the owner
// and a superuser pass. Without the version table's read right the
// version cannot be read: `version` 0 looks at that alone.
QString deskRightsRefusal(PgEngine& engine, int version);

// The books' search index on a server: the terms of 书名, 作者 and
// 书籍编号 (columns of `alias`, or unqualified when empty) as one text[]:
// every character and every piece of up to `longest` neighbouring ones
// (2: what the index of version 7 holds).
inline constexpr int kLongestTerm = 3;
QString termsExpression(const QString& alias, int longest = kLongestTerm);

} // namespace pg_schema
