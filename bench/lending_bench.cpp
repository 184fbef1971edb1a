// A loan and a return as the counter runs them, on the disk of the run and
// on tmpfs, where no flush hides the CPU cost. The floor is the same three
// writes each way as bare prepared statements in two transactions, with
// none of the checks that the program makes first.
#include "connection.h"
#include "lending.h"
#include "pairs.h"

#include <QDate>
#include <QFile>
#include <memory>
#include <sqlite3.h>

namespace {

struct Picks {
    QString book, title, reader, readerName;
};

Picks choose(Connection& conn)
{
    Picks p;
    p.book = conn.scalar(u"select 书籍编号 from 书籍信息 where 是否被借出 = '否' limit 1"_qs).toString();
    p.title = conn.scalar(u"select 书名 from 书籍信息 where 书籍编号 = ?"_qs, {p.book}).toString();
    p.reader = conn.scalar(u"select 读者编号 from 读者信息 r join 读者类别 c on c.种类名称 = r.读者类别 "
                           "where r.已借数量 < c.借书数量 limit 1"_qs)
                   .toString();
    p.readerName = conn.scalar(u"select 读者姓名 from 读者信息 where 读者编号 = ?"_qs, {p.reader}).toString();
    if (p.book.isEmpty() || p.reader.isEmpty()) throw DbError(u"no free book or no reader below the quota"_qs);
    return p;
}

benchpairs::Body path(Connection& conn, const Picks& p)
{
    return [&conn, p](benchmark::State& s) {
        const QDate today = QDate::currentDate();
        for (auto _ : s) {
            const lending::LendResult r = lending::lend(conn, p.book, p.reader, today);
            if (r.outcome != lending::LendOutcome::Lent) {
                s.SkipWithError("lending refused");
                break;
            }
            lending::returnLoan(conn, r.loanNo);
        }
    };
}

class Prepared {
public:
    Prepared(Connection& conn, const char* sql) : db_(conn.handle())
    {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) != SQLITE_OK)
            throw conn.error(sqlite3_errcode(db_));
    }
    ~Prepared() { sqlite3_finalize(st_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    bool run(const QVariantList& binds)
    {
        sqlite3_reset(st_);
        bindValues(st_, binds);
        return sqlite3_step(st_) == SQLITE_DONE;
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

benchpairs::Body floor(Connection& conn, const Picks& p)
{
    struct Statements {
        Prepared begin, commit, insert, flag, count, remove;
        explicit Statements(Connection& c)
            : begin(c, "BEGIN IMMEDIATE"), commit(c, "COMMIT"),
              insert(c, "insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                        "values (?, ?, ?, ?, ?, ?)"),
              flag(c, "update 书籍信息 set 是否被借出 = ? where 书籍编号 = ?"),
              count(c, "update 读者信息 set 已借数量 = 已借数量 + ? where 读者编号 = ?"),
              remove(c, "delete from 借阅信息 where 借阅编号 = ?")
        {
        }
    };
    auto st = std::make_shared<Statements>(conn);
    return [&conn, st, p](benchmark::State& s) {
        const QDate today = QDate::currentDate();
        const QString on = today.toString(u"yyyy-MM-dd"_qs), due = today.addDays(14).toString(u"yyyy-MM-dd"_qs);
        sqlite3* db = conn.handle();
        for (auto _ : s) {
            bool ok = st->begin.run({}) && st->insert.run({p.reader, p.readerName, p.book, p.title, on, due});
            const qint64 loan = sqlite3_last_insert_rowid(db);
            ok = ok && st->flag.run({u"是"_qs, p.book}) && st->count.run({1, p.reader}) && st->commit.run({}) &&
                 st->begin.run({}) && st->remove.run({loan}) && st->flag.run({u"否"_qs, p.book}) &&
                 st->count.run({-1, p.reader}) && st->commit.run({});
            if (!ok) {
                s.SkipWithError(sqlite3_errmsg(db));
                break;
            }
        }
    };
}

const benchpairs::Registrar lendingPairs("2 lending", [](benchpairs::Context& ctx) {
    std::vector<benchpairs::Pair> pairs;
    const Picks disk = choose(ctx.conn);
    pairs.push_back({"loan_return", 1.2, path(ctx.conn, disk), floor(ctx.conn, disk)});
    if (!ctx.tmpfs.isEmpty()) {
        const QString copy = ctx.tmpfs + u"/lendra.mdb"_qs;
        if (!QFile::copy(ctx.source, copy)) throw DbError(u"cannot copy the library to tmpfs"_qs);
        // Shared by both bodies and closed with them, before the directory goes.
        auto conn = std::shared_ptr<Connection>(new Connection);
        conn->open(u"data source="_qs + copy);
        const Picks mem = choose(*conn);
        auto keep = [conn](benchpairs::Body body) {
            return [conn, body](benchmark::State& s) { body(s); };
        };
        pairs.push_back({"loan_return_tmpfs", 1.2, keep(path(*conn, mem)), keep(floor(*conn, mem))});
    }
    return pairs;
});

} // namespace
