/*
 * Lets the engine write ordinary PQ calls that go through a table instead of being linked to
 * libpq. The list names the functions, Pq has an entry for each, and the macros turn the names
 * into entries of pq(). PQclear(r) thus becomes (::lazylib::pq().PQclear)(r), and whichever call
 * comes first fills the table.
 */
#pragma once
// libpq, opened when a desk first speaks to a server (see lazylib.h).
// Include after <libpq-fe.h>; every PQ function called is listed here.
#include "lazylib.h"

#include <libpq-fe.h>

// Expanded once for the members of Pq and handed to the loader's table in pg_api.cpp, so both hold
// the same names. A function added here needs its #define below as well, or calls to it would
// bypass the table.
#define LENDRA_PQ_FUNCTIONS(X)                                                                                          \
    X(PQclear) X(PQcmdTuples) X(PQconnectdbParams) X(PQconninfoFree) X(PQconninfoParse) X(PQdb) X(PQerrorMessage)      \
    X(PQexec) X(PQexecParams) X(PQexecPrepared) X(PQfinish) X(PQfreemem) X(PQftype) X(PQgetisnull) X(PQgetlength)     \
    X(PQgetvalue) X(PQhost) X(PQnfields) X(PQntuples) X(PQport) X(PQprepare) X(PQresultErrorField) X(PQresultStatus) \
    X(PQsetNoticeProcessor) X(PQstatus) X(PQtransactionStatus)

namespace lazylib {
struct Pq {
    LENDRA_PQ_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
// The table, filled on the first call; throws DbError when libpq is missing.
const Pq& pq();
} // namespace lazylib

#ifndef LENDRA_LAZY_LOADER
// A macro is not expanded again within its own expansion, so the name after the dot stays the
// member's. The leading "::" makes it work from inside any namespace.
#define PQclear (::lazylib::pq().PQclear)
#define PQcmdTuples (::lazylib::pq().PQcmdTuples)
#define PQconnectdbParams (::lazylib::pq().PQconnectdbParams)
#define PQconninfoFree (::lazylib::pq().PQconninfoFree)
#define PQconninfoParse (::lazylib::pq().PQconninfoParse)
#define PQdb (::lazylib::pq().PQdb)
#define PQerrorMessage (::lazylib::pq().PQerrorMessage)
#define PQexec (::lazylib::pq().PQexec)
#define PQexecParams (::lazylib::pq().PQexecParams)
#define PQexecPrepared (::lazylib::pq().PQexecPrepared)
#define PQfinish (::lazylib::pq().PQfinish)
#define PQfreemem (::lazylib::pq().PQfreemem)
#define PQftype (::lazylib::pq().PQftype)
#define PQgetisnull (::lazylib::pq().PQgetisnull)
#define PQgetlength (::lazylib::pq().PQgetlength)
#define PQgetvalue (::lazylib::pq().PQgetvalue)
#define PQhost (::lazylib::pq().PQhost)
#define PQnfields (::lazylib::pq().PQnfields)
#define PQntuples (::lazylib::pq().PQntuples)
#define PQport (::lazylib::pq().PQport)
#define PQprepare (::lazylib::pq().PQprepare)
#define PQresultErrorField (::lazylib::pq().PQresultErrorField)
#define PQresultStatus (::lazylib::pq().PQresultStatus)
#define PQsetNoticeProcessor (::lazylib::pq().PQsetNoticeProcessor)
#define PQstatus (::lazylib::pq().PQstatus)
#define PQtransactionStatus (::lazylib::pq().PQtransactionStatus)
#endif
