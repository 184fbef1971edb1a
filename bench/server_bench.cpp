// The same paths on a PostgreSQL server, beside bare libpq doing the same
// work in the same run: all books into a Recordset, a book search, a loan
// and a return, and 1, 2, 4 and 8 desks lending and returning at once.
// bench/run starts a throwaway cluster, migrates the generated library into
// it and names it in LENDRA_BENCH_SERVER (a libpq connection string);
// without it these rows say they were skipped.
#include "connection.h"
#include "lending.h"
#include "pairs.h"
#include "recordset.h"
#include "schema.h"
#include "search.h"
#include "server.h"

#include <QDate>
#include <atomic>
#include <libpq-fe.h>
#include <memory>
#include <thread>

namespace {

// A bare session: texts in, texts out, nothing checked but the status.
class BarePq {
public:
    explicit BarePq(const QByteArray& conninfo) : conn_(PQconnectdb(conninfo.constData()))
    {
        if (PQstatus(conn_) != CONNECTION_OK) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
        PQsetClientEncoding(conn_, "UTF8");
    }
    ~BarePq() { PQfinish(conn_); }
    BarePq(const BarePq&) = delete;
    BarePq& operator=(const BarePq&) = delete;

    // Prepared once under a name of its own, as the program's statement cache does.
    void prepare(const char* name, const QString& sql)
    {
        PGresult* r = PQprepare(conn_, name, ServerSession::numberPlaceholders(sql).constData(), 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) throw DbError(QString::fromUtf8(PQerrorMessage(conn_)));
    }
    // Runs a prepared statement; every cell of the result read, the bytes read (-1 on failure).
    long long run(const char* name, const std::vector<QByteArray>& values) { return read(exec(name, values)); }
    // The first cell as a number (an insert's "returning"), or 0 on failure.
    qint64 first(const char* name, const std::vector<QByteArray>& values)
    {
        PGresult* r = exec(name, values);
        const qint64 v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) ? std::atoll(PQgetvalue(r, 0, 0)) : 0;
        PQclear(r);
        return v;
    }
    // One unprepared statement with its values bound (PQexecParams), every cell read.
    long long fetch(const QByteArray& sql)
    {
        return read(PQexecParams(conn_, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    }
    bool command(const char* sql)
    {
        PGresult* r = PQexec(conn_, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    }
    const char* error() const { return PQerrorMessage(conn_); }

private:
    PGresult* exec(const char* name, const std::vector<QByteArray>& values)
    {
        std::vector<const char*> v;
        for (const QByteArray& b : values) v.push_back(b.constData());
        return PQexecPrepared(conn_, name, int(v.size()), v.data(), nullptr, nullptr, 0);
    }
    static long long read(PGresult* r)
    {
        const ExecStatusType st = PQresultStatus(r);
        long long bytes = st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? 0 : -1;
        if (st == PGRES_TUPLES_OK) {
            const int rows = PQntuples(r), cols = PQnfields(r);
            for (int i = 0; i < rows; ++i)
                for (int c = 0; c < cols; ++c) {
                    benchmark::DoNotOptimize(PQgetvalue(r, i, c));
                    bytes += PQgetlength(r, i, c);
                }
        }
        PQclear(r);
        return bytes;
    }
    PGconn* conn_;
};

std::vector<QByteArray> texts(const QVariantList& values)
{
    std::vector<QByteArray> out;
    for (const QVariant& v : values) out.push_back(v.toString().toUtf8());
    return out;
}

// The writes of a loan and of a return, bare, in a transaction each.
struct BareLoans {
    explicit BareLoans(const QByteArray& conninfo) : pq(conninfo)
    {
        pq.prepare("insert", u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                             "values (?, ?, ?, ?, ?, ?) returning 借阅编号"_qs);
        pq.prepare("flag", u"update 书籍信息 set 是否被借出 = ? where 书籍编号 = ?"_qs);
        pq.prepare("count", u"update 读者信息 set 已借数量 = 已借数量 + ? where 读者编号 = ?"_qs);
        pq.prepare("remove", u"delete from 借阅信息 where 借阅编号 = ?"_qs);
        // The side row of the open loan and the history row of the ended one.
        pq.prepare("side", u"insert into 在借信息 (借阅编号, 借出经办, 续借次数) values (?, '', 0)"_qs);
        pq.prepare("unside", u"delete from 在借信息 where 借阅编号 = ?"_qs);
        pq.prepare("ended", u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, "
                            "续借次数, 借出经办, 归还经办) select 借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, "
                            "借书日期, 0, '', '' from 借阅信息 where 借阅编号 = ?"_qs);
    }
    bool lendAndReturn(const std::vector<QByteArray>& loan, const QByteArray& book, const QByteArray& reader)
    {
        if (!pq.command("BEGIN")) return false;
        const qint64 no = pq.first("insert", loan);
        const QByteArray n = QByteArray::number(no);
        if (!no || pq.run("flag", {"是", book}) < 0 || pq.run("count", {"1", reader}) < 0 || pq.run("side", {n}) < 0 ||
            !pq.command("COMMIT"))
            return false;
        return pq.command("BEGIN") && pq.run("ended", {n}) >= 0 && pq.run("remove", {n}) >= 0 &&
               pq.run("unside", {n}) >= 0 && pq.run("flag", {"否", book}) >= 0 && pq.run("count", {"-1", reader}) >= 0 &&
               pq.command("COMMIT");
    }
    BarePq pq;
};

// A desk lends its own books in turn, so that no row is written thousands
// of times over (which would flatter neither side: every update of one row
// leaves a dead version for the next to step over).
constexpr int kBooksPerDesk = 200;

struct Desk {
    std::vector<std::pair<QString, QString>> books; // number, title
    QString reader, name;
    mutable std::size_t next = 0;
    // The next book, and the loan of it.
    const std::pair<QString, QString>& book() const { return books[next++ % books.size()]; }
    std::vector<QByteArray> loan(const std::pair<QString, QString>& b, const QDate& today) const
    {
        return texts({reader, name, b.first, b.second, today.toString(u"yyyy-MM-dd"_qs),
                      today.addDays(14).toString(u"yyyy-MM-dd"_qs)});
    }
};

// n desks with kBooksPerDesk free books and a reader below the quota each, none shared.
std::vector<Desk> desks(Connection& conn, int n)
{
    Statement b(conn, u"select 书籍编号, 书名 from 书籍信息 where 是否被借出 = '否' order by 书籍编号 limit ?"_qs,
                {n * kBooksPerDesk});
    Statement r(conn, u"select r.读者编号, r.读者姓名 from 读者信息 r join 读者类别 c on c.种类名称 = r.读者类别 "
                      "where r.已借数量 < c.借书数量 order by r.读者编号 limit ?"_qs,
                {n});
    std::vector<Desk> out;
    while (r.step()) out.push_back({{}, r.value(0).toString(), r.value(1).toString()});
    for (int i = 0; b.step(); ++i)
        if (!out.empty()) out[std::size_t(i) % out.size()].books.emplace_back(b.value(0).toString(), b.value(1).toString());
    if (int(out.size()) < n || int(out.back().books.size()) < kBooksPerDesk)
        throw DbError(u"not enough free books or readers below the quota on the server"_qs);
    return out;
}

bool lendAndReturn(Connection& conn, const Desk& d, const QDate& today)
{
    const lending::LendResult r = lending::lend(conn, d.book().first, d.reader, today);
    if (r.outcome != lending::LendOutcome::Lent) return false;
    lending::returnLoan(conn, r.loanNo);
    return true;
}

bool bareLendAndReturn(BareLoans& b, const Desk& d, const QDate& today)
{
    const auto& book = d.book();
    return b.lendAndReturn(d.loan(book, today), book.first.toUtf8(), d.reader.toUtf8());
}

constexpr int kLoansPerDesk = 25;

// Each repetition: n desks on their own sessions, each lending and returning
// kLoansPerDesk times at once; loans_per_s counts the loans.
template <class Session, class Work>
benchpairs::Body together(const QByteArray& conninfo, std::vector<Desk> ds, Work work)
{
    return [conninfo, ds, work](benchmark::State& s) {
        const int n = int(ds.size());
        std::vector<std::unique_ptr<Session>> sessions;
        try {
            for (int i = 0; i < n; ++i) sessions.push_back(std::make_unique<Session>(conninfo));
        } catch (const DbError& e) {
            s.SkipWithError(e.description().toUtf8().constData());
            return;
        }
        const QDate today = QDate::currentDate();
        std::atomic<bool> failed{false};
        for (auto _ : s) {
            std::vector<std::thread> threads;
            for (int i = 0; i < n; ++i)
                threads.emplace_back([&, i] {
                    try {
                        for (int k = 0; k < kLoansPerDesk && !failed; ++k)
                            if (!work(*sessions[i], ds[i], today)) failed = true;
                    } catch (const DbError&) {
                        failed = true;
                    }
                });
            for (std::thread& t : threads) t.join();
            if (failed) {
                s.SkipWithError("a loan or a return failed");
                break;
            }
        }
        s.counters["loans_per_s"] =
            benchmark::Counter(double(n) * kLoansPerDesk * double(s.iterations()), benchmark::Counter::kIsRate);
    };
}

struct DeskConnection : Connection {
    explicit DeskConnection(const QByteArray& conninfo) { openServer(QString::fromUtf8(conninfo), false); }
};

const benchpairs::Registrar serverPairs("5 server", [](benchpairs::Context&) {
    const QByteArray conninfo = qgetenv("LENDRA_BENCH_SERVER");
    const char* names[] = {"open_books_server", "search_book_server", "loan_return_server", "desks_1_server",
                           "desks_2_server", "desks_4_server", "desks_8_server"};
    // A loan and a return within 1.1× of bare libpq: the loan is 5 statements, as bare.
    const double goals[] = {1.5, 1.5, 1.1, 0, 0, 0, 0};
    std::vector<benchpairs::Pair> pairs;
    if (conninfo.isEmpty()) {
        auto skip = [](benchmark::State& s) { s.SkipWithError("no server (LENDRA_BENCH_SERVER is not set)"); };
        for (int i = 0; i < 7; ++i) pairs.push_back({names[i], goals[i], skip, skip});
        return pairs;
    }
    // Shared by the bodies and closed with them.
    auto conn = std::make_shared<Connection>();
    conn->openServer(QString::fromUtf8(conninfo));
    auto bare = std::make_shared<BarePq>(conninfo);

    const QString allBooks = u"select * from 书籍信息"_qs;
    // What the Recordset sends: the identity first, rows in the order they were added.
    const schema::Table* books = schema::find(u"书籍信息"_qs);
    const QByteArray allBooksSent = (u"select "_qs + schema::identityColumn(books->name) + u", "_qs +
                                     schema::columnList(*books) + u" from 书籍信息 order by "_qs +
                                     schema::identityColumn(books->name))
                                        .toUtf8();
    pairs.push_back({names[0], goals[0],
                     [conn, allBooks](benchmark::State& s) {
                         for (auto _ : s) {
                             Recordset rs(*conn);
                             rs.open(allBooks);
                             benchmark::DoNotOptimize(rs.rowCount());
                         }
                     },
                     [bare, allBooksSent](benchmark::State& s) {
                         for (auto _ : s) benchmark::DoNotOptimize(bare->fetch(allBooksSent));
                     }});

    // A book from the middle of the library, searched by its author.
    const QString author =
        conn->scalar(u"select 作者 from 书籍信息 order by rowid offset (select count(*) / 2 from 书籍信息) limit 1"_qs)
            .toString();
    const std::vector<search::Criterion> criteria{{true, u"作者"_qs, author}};
    const auto q = search::build(books->name, criteria);
    bare->prepare("search", q->sql + u" order by rowid"_qs);
    const std::vector<QByteArray> searchValues = texts(q->binds);
    pairs.push_back({names[1], goals[1],
                     [conn, criteria](benchmark::State& s) {
                         int rows = 0;
                         for (auto _ : s) {
                             const auto built = search::build(u"书籍信息"_qs, criteria);
                             Recordset rs(*conn);
                             rs.open(built->sql, built->binds);
                             rows = rs.rowCount();
                         }
                         s.counters["rows"] = rows;
                     },
                     [bare, searchValues](benchmark::State& s) {
                         for (auto _ : s) benchmark::DoNotOptimize(bare->run("search", searchValues));
                     }});

    const std::vector<Desk> ds = desks(*conn, 8);
    auto bareLoans = std::make_shared<BareLoans>(conninfo);
    const Desk d = ds[0];
    pairs.push_back({names[2], goals[2],
                     [conn, d](benchmark::State& s) {
                         const QDate today = QDate::currentDate();
                         for (auto _ : s)
                             if (!lendAndReturn(*conn, d, today)) {
                                 s.SkipWithError("lending refused");
                                 break;
                             }
                     },
                     [bareLoans, d](benchmark::State& s) {
                         const QDate today = QDate::currentDate();
                         for (auto _ : s)
                             if (!bareLendAndReturn(*bareLoans, d, today)) {
                                 s.SkipWithError(bareLoans->pq.error());
                                 break;
                             }
                     }});

    for (int i = 0, n = 1; n <= 8; ++i, n *= 2) {
        const std::vector<Desk> some(ds.begin(), ds.begin() + n);
        pairs.push_back({names[3 + i], goals[3 + i],
                         together<DeskConnection>(conninfo, some,
                                                  [](Connection& c, const Desk& k, const QDate& today) {
                                                      return lendAndReturn(c, k, today);
                                                  }),
                         together<BareLoans>(conninfo, some, bareLendAndReturn)});
    }
    return pairs;
});

} // namespace
