#pragma once
#include "schema.h"

class Connection;

// The library's schema in PostgreSQL's words: the DDL of each step and the
// check that a server's schema is exactly the one those steps make.
namespace pg_schema {

// The statements of one step.
QStringList statements(const schema::Step& step);
// Every statement that makes the tables of a version (by default the
// newest) in an empty database, one at a time.
QStringList createStatements(int version = schema::current().number);

// Throws DbError when the connection's schema is not exactly the one
// createStatements(version) makes: the tables, their columns with type,
// NOT NULL, default and identity, their keys, indexes and CHECKs; no other
// table, view, sequence, trigger, rule or policy in the schema.
void verify(Connection& conn, int version = schema::current().number);

} // namespace pg_schema
