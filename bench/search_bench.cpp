// The counter's contains-search through the search terms, for queries of
// one, two and three Chinese characters and a Latin piece of a book
// number, on the file and on a server. The floor is the full scan the
// search was before: the engine's own LIKE (ILIKE on a server) over the
// same three columns, with the same order and limit, prepared once.
// The two-character and no-hit rows on the file are desk_bench's.
#include "bare.h"
#include "connection.h"
#include "pairs.h"
#include "search.h"
#include "server.h"

#include <libpq-fe.h>
#include <memory>

namespace {

const QString kBareScan = u"select 书籍编号, 书名, 作者, 是否被借出 from 书籍信息 "
                          "where 书名 like ?1 escape '\\' or 作者 like ?1 escape '\\' or 书籍编号 like ?1 escape '\\' "
                          "order by 书籍编号 limit 50"_qs;

// A bare server session with the scan prepared once; every cell read.
class BareScan {
public:
    explicit BareScan(const QByteArray& conninfo) : conn_(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(conn_) != CONNECTION_OK) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
        PQsetClientEncoding(conn_, "UTF8");
        QString sql = kBareScan;
        sql.replace(u" like "_qs, u" ilike "_qs);
        PGresult* r = PQprepare(conn_, "scan", ServerSession::numberPlaceholders(sql).constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
    }
    ~BareScan() { PQfinish(conn_); }
    BareScan(const BareScan&) = delete;
    BareScan& operator=(const BareScan&) = delete;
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
    PGconn* conn_;
};

struct Queries {
    QString one, two, three, latin, nothing;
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
    q.nothing = u"没有这本书"_qs;
    return q;
}

benchpairs::Pair filePair(Connection& conn, const std::string& name, const QString& text)
{
    auto bare = std::make_shared<BareStatement>(conn, kBareScan);
    const QString pattern = search::containsPattern(text);
    // Judged by their time limits (bench/rows): an indexed lookup against a
    // scan that stops at the 50th hit has no fair ratio to aim at.
    return {name, 0,
            [&conn, text](benchmark::State& s) {
                size_t hits = 0;
                for (auto _ : s) hits = search::booksContaining(conn, text).size();
                s.counters["hits"] = double(hits);
            },
            [bare, pattern](benchmark::State& s) {
                for (auto _ : s) benchmark::DoNotOptimize(bare->fetch({pattern}));
            }};
}

const benchpairs::Registrar fileSearch("3 counter search", [](benchpairs::Context& ctx) {
    const Queries q = queries(ctx.conn);
    return std::vector<benchpairs::Pair>{
        filePair(ctx.conn, "desk_search_char", q.one),
        filePair(ctx.conn, "desk_search_three", q.three),
        filePair(ctx.conn, "desk_search_latin", q.latin),
    };
});

const benchpairs::Registrar serverSearch("5 server search", [](benchpairs::Context&) {
    const char* names[] = {"desk_search_char_server", "desk_search_word_server", "desk_search_three_server",
                           "desk_search_latin_server", "desk_search_nothing_server"};
    std::vector<benchpairs::Pair> pairs;
    const QByteArray conninfo = qgetenv("LENDRA_BENCH_SERVER");
    if (conninfo.isEmpty()) {
        auto skip = [](benchmark::State& s) { s.SkipWithError("no server (LENDRA_BENCH_SERVER is not set)"); };
        for (const char* n : names) pairs.push_back({n, 0, skip, skip});
        return pairs;
    }
    auto conn = std::make_shared<Connection>();
    conn->openServer(QString::fromUtf8(conninfo));
    auto bare = std::make_shared<BareScan>(conninfo);
    const Queries q = queries(*conn);
    const QString texts[] = {q.one, q.two, q.three, q.latin, q.nothing};
    for (int i = 0; i < 5; ++i) {
        const QString text = texts[i];
        const QByteArray pattern = search::containsPattern(text).toUtf8();
        pairs.push_back({names[i], 0,
                         [conn, text](benchmark::State& s) {
                             size_t hits = 0;
                             for (auto _ : s) hits = search::booksContaining(*conn, text).size();
                             s.counters["hits"] = double(hits);
                         },
                         [bare, pattern](benchmark::State& s) {
                             for (auto _ : s) benchmark::DoNotOptimize(bare->run(pattern));
                         }});
    }
    return pairs;
});

} // namespace
