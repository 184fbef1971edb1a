// The counter's contains-search through the search index, for every class
// of query: one, two and three Chinese characters, a common pair, a
// repeated digit (99999, 9999), a Latin piece of a book number, a text no
// book holds; on the file and on a server. The floor is the engine's own
// trigram index over the same three columns (FTS5's trigram tokenizer on a
// copy of the books, pg_trgm on a server), which serves a text of three
// characters or more and falls back to a scan for shorter ones; same
// order, same limit, prepared once. The two-character and no-hit rows on
// the file with a full LIKE scan as their floor are desk_bench's.
#include "connection.h"
#include "pairs.h"
#include "search.h"
#include "server.h"

#include <QFile>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>

namespace {

struct Queries {
    QString one, two, three, pair, latin, nothing;
    QString five = u"99999"_qs, four = u"9999"_qs;
};

// Pieces of a title and a number from the middle of the catalogue.
Queries queries(Connection& conn)
{
    const QString middle = u"select 书籍编号, 书名 from 书籍信息 order by 书籍编号 limit 1 offset "
                           "(select count(*) / 2 from 书籍信息)"_qs;
    Statement st(conn, middle);
    Queries q;
    if (st.step()) {
        const QString no = st.value(0).toString(), title = st.value(1).toString();
        q.one = title.left(1);
        q.two = title.left(2);
        q.three = title.left(3);
        // "B050012" → "b0500": a hundred numbers, in the other case.
        q.latin = no.left(5).toLower();
    }
    // One title in nine ends in it (bench/generate.cpp).
    q.pair = u"故事"_qs;
    q.nothing = u"没有这本书"_qs;
    return q;
}

// A copy of the books in an FTS5 table of the trigram tokenizer (its own
// file, content kept, folding case), searched as a program would search it:
// MATCH for three characters or more, else LIKE over the columns (a scan).
class TrigramFile {
public:
    TrigramFile(const QString& source, const QString& scratch)
    {
        const QByteArray file = QFile::encodeName(scratch + u"/trigram.db"_qs);
        QFile::remove(QString::fromLocal8Bit(file));
        sqlite3_open(file.constData(), &db_);
        const QByteArray attach = "attach database '" + QFile::encodeName(source).replace('\'', "''") + "' as lib";
        const char* make[] = {
            attach.constData(),
            "create virtual table tri using fts5(书籍编号, 书名, 作者, 是否被借出 unindexed, tokenize='trigram')",
            "insert into tri select 书籍编号, 书名, 作者, 是否被借出 from lib.书籍信息",
            "detach database lib",
        };
        for (const char* sql : make)
            if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
        prepare(match_, "select 书籍编号, 书名, 作者, 是否被借出 from tri where tri match ? order by 书籍编号 limit 50");
        prepare(scan_, "select 书籍编号, 书名, 作者, 是否被借出 from tri where 书名 like ?1 escape '\\' or 作者 like ?1 "
                       "escape '\\' or 书籍编号 like ?1 escape '\\' order by 书籍编号 limit 50");
    }
    ~TrigramFile()
    {
        sqlite3_finalize(match_);
        sqlite3_finalize(scan_);
        sqlite3_close(db_);
    }
    TrigramFile(const TrigramFile&) = delete;
    TrigramFile& operator=(const TrigramFile&) = delete;

    // Every cell of every hit read as text; the bytes read.
    size_t run(const QString& text)
    {
        const bool match = text.size() >= 3;
        sqlite3_stmt* st = match ? match_ : scan_;
        QString q = match ? text : search::containsPattern(text);
        if (match) q = u'"' + QString(q).replace(u'"', u"\"\""_qs) + u'"';
        const QByteArray u8 = q.toUtf8();
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, u8.constData(), int(u8.size()), SQLITE_TRANSIENT);
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < 4; ++c) bytes += size_t(sqlite3_column_bytes(st, c));
        return bytes;
    }

private:
    void prepare(sqlite3_stmt*& st, const char* sql)
    {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db_)));
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* match_ = nullptr;
    sqlite3_stmt* scan_ = nullptr;
};

// On a server: a copy of the books in a schema of its own with a pg_trgm
// GIN index on each of the three columns, searched with the same ILIKE,
// order and limit; a bare session with the statement prepared once.
class TrigramServer {
public:
    explicit TrigramServer(const QByteArray& conninfo, const QString& librarySchema)
        : conn_(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(conn_) != CONNECTION_OK) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
        PQsetClientEncoding(conn_, "UTF8");
        const QByteArray lib = librarySchema.toUtf8();
        const QByteArray make[] = {
            // In a schema of its own and gone afterwards: the library's
            // schema check admits no function of anyone's.
            "drop extension if exists pg_trgm cascade",
            "drop schema if exists trigram_floor cascade",
            "create schema trigram_floor",
            "create extension pg_trgm schema trigram_floor",
            "create table trigram_floor.books as select 书籍编号, 书名, 作者, 是否被借出 from \"" + lib + "\".书籍信息",
            "alter table trigram_floor.books add primary key (书籍编号)",
            "create index on trigram_floor.books using gin (书名 trigram_floor.gin_trgm_ops)",
            "create index on trigram_floor.books using gin (作者 trigram_floor.gin_trgm_ops)",
            "create index on trigram_floor.books using gin (书籍编号 trigram_floor.gin_trgm_ops)",
            "analyze trigram_floor.books",
        };
        for (const QByteArray& sql : make) command(sql.constData());
        const QString sql = u"select 书籍编号, 书名, 作者, 是否被借出 from trigram_floor.books where 书名 ilike ?1 escape '\\' "
                            "or 作者 ilike ?1 escape '\\' or 书籍编号 ilike ?1 escape '\\' order by 书籍编号 limit 50"_qs;
        PGresult* r = PQprepare(conn_, "scan", ServerSession::numberPlaceholders(sql).constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
    }
    ~TrigramServer()
    {
        PQclear(PQexec(conn_, "drop extension if exists pg_trgm cascade"));
        PQclear(PQexec(conn_, "drop schema if exists trigram_floor cascade"));
        PQfinish(conn_);
    }
    TrigramServer(const TrigramServer&) = delete;
    TrigramServer& operator=(const TrigramServer&) = delete;
    long long run(const QByteArray& pattern)
    {
        const char* v[] = {pattern.constData()};
        PGresult* r = PQexecPrepared(conn_, "scan", 1, v, nullptr, nullptr, 0);
        long long bytes = -1;
        if (PQresultStatus(r) == PGRES_TUPLES_OK) {
            bytes = 0;
            for (int row = 0; row < PQntuples(r); ++row)
                for (int c = 0; c < PQnfields(r); ++c) bytes += PQgetlength(r, row, c);
        }
        PQclear(r);
        return bytes;
    }

private:
    void command(const char* sql)
    {
        PGresult* r = PQexec(conn_, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
    }
    PGconn* conn_;
};

struct Row {
    const char* name;
    QString Queries::*text;
};
const Row kRows[] = {
    {"one", &Queries::one},     {"word", &Queries::two},    {"three", &Queries::three},
    {"pair", &Queries::pair},   {"99999", &Queries::five},  {"9999", &Queries::four},
    {"latin", &Queries::latin}, {"nothing", &Queries::nothing},
};

const benchpairs::Registrar fileSearch("3 counter search", [](benchpairs::Context& ctx) {
    const Queries q = queries(ctx.conn);
    auto tri = std::make_shared<TrigramFile>(ctx.source, ctx.scratch);
    std::vector<benchpairs::Pair> pairs;
    for (const Row& r : kRows) {
        const QString text = q.*r.text;
        // Judged by their time limits (bench/rows).
        pairs.push_back({std::string("desk_index_") + r.name, 0,
                         [&conn = ctx.conn, text](benchmark::State& s) {
                             size_t hits = 0;
                             for (auto _ : s) hits = search::booksContaining(conn, text).size();
                             s.counters["hits"] = double(hits);
                         },
                         [tri, text](benchmark::State& s) {
                             for (auto _ : s) benchmark::DoNotOptimize(tri->run(text));
                         }});
    }
    return pairs;
});

const benchpairs::Registrar serverSearch("5 server search", [](benchpairs::Context&) {
    std::vector<benchpairs::Pair> pairs;
    const QByteArray conninfo = qgetenv("LENDRA_BENCH_SERVER");
    if (conninfo.isEmpty()) {
        auto skip = [](benchmark::State& s) { s.SkipWithError("no server (LENDRA_BENCH_SERVER is not set)"); };
        for (const Row& r : kRows) pairs.push_back({std::string("desk_index_") + r.name + "_server", 0, skip, skip});
        return pairs;
    }
    auto conn = std::make_shared<Connection>();
    conn->openServer(QString::fromUtf8(conninfo));
    auto tri = std::make_shared<TrigramServer>(conninfo, conn->schemaName());
    const Queries q = queries(*conn);
    for (const Row& r : kRows) {
        const QString text = q.*r.text;
        const QByteArray pattern = search::containsPattern(text).toUtf8();
        pairs.push_back({std::string("desk_index_") + r.name + "_server", 0,
                         [conn, text](benchmark::State& s) {
                             size_t hits = 0;
                             for (auto _ : s) hits = search::booksContaining(*conn, text).size();
                             s.counters["hits"] = double(hits);
                         },
                         [tri, pattern](benchmark::State& s) {
                             for (auto _ : s) benchmark::DoNotOptimize(tri->run(pattern));
                         }});
    }
    return pairs;
});

} // namespace
