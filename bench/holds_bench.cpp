// A return with holds beside the return as it was before holds (the same
// statements in one transaction, without the look for a waiting hold):
// of a title nobody waits for, and of a title with a waiting hold, whose
// first reader the return then keeps the copy for. Only the return is
// timed; the loan before it, and putting the hold back to waiting after
// it, run with the clock paused. On the disk of the run and on tmpfs.
#include "bare.h"
#include "connection.h"
#include "history.h"
#include "lending.h"
#include "pairs.h"

#include <QDate>
#include <QFile>
#include <memory>

namespace {

// The return as the program made it before holds.
void returnBeforeHolds(Connection& conn, qint64 loanNo, const QDate& today)
{
    Transaction tx(conn);
    history::Ended ended;
    {
        Statement loan(conn, u"delete from 借阅信息 where 借阅编号 = ? returning 借阅编号, 读者编号, 读者姓名, 书籍编号, "
                             "书名, 借书日期, 应还日期"_qs,
                       {loanNo});
        if (!loan.step()) throw DbError(u"这条借阅记录已不存在，无法还书"_qs);
        ended = {loan.value(0).toLongLong(), loan.value(1).toString(), loan.value(2).toString(),
                 loan.value(3).toString(),   loan.value(4).toString(), loan.value(5).toString(),
                 loan.value(6).toString()};
    }
    conn.exec(u"update 读者信息 set 已借数量 = 已借数量 - 1 where 读者编号 = ?"_qs, {ended.readerNo});
    conn.exec(u"update 书籍信息 set 是否被借出 = '否' where 书籍编号 = ?"_qs, {ended.bookNo});
    history::loanEnded(conn, ended, today, conn.user());
    tx.commit();
}

// The picked book's title gets one waiting hold, of another reader.
qint64 waitingHold(Connection& conn, const LoanPicks& p)
{
    const QVariant other = conn.scalar(u"select 读者编号 from 读者信息 where 读者编号 <> ? limit 1"_qs, {p.reader});
    return conn.scalar(u"insert into 预约 (书目编号, 读者编号, 预约日期, 状态, 书籍编号, 保留至, 经办) "
                       "select 书目编号, ?, '2027-01-04 08:00:00', '等待', '', '', 'bench' from 书目复本 "
                       "where 书籍编号 = ? returning 预约编号"_qs,
                       {other, p.book})
        .toLongLong();
}

// Times `giveBack(loan)` alone: each loan is made, and the hold (when
// there is one) waits again, with the clock paused.
template <class GiveBack>
benchpairs::Body timedReturn(Connection& conn, const LoanPicks& p, qint64 hold, GiveBack giveBack)
{
    return [&conn, p, hold, giveBack](benchmark::State& s) {
        const QDate today = QDate::currentDate();
        for (auto _ : s) {
            s.PauseTiming();
            if (hold) conn.exec(u"update 预约 set 状态 = '等待', 书籍编号 = '', 保留至 = '' where 预约编号 = ?"_qs, {hold});
            const lending::LendResult r = lending::lend(conn, p.book, p.reader, today);
            if (r.outcome != lending::LendOutcome::Lent) {
                s.SkipWithError("lending refused");
                break;
            }
            s.ResumeTiming();
            giveBack(r.loanNo, today);
        }
        if (hold) conn.exec(u"update 预约 set 状态 = '等待', 书籍编号 = '', 保留至 = '' where 预约编号 = ?"_qs, {hold});
    };
}

std::vector<benchpairs::Pair> pairsOn(Connection& conn, const std::string& suffix)
{
    // Two books of titles of their own: one nobody waits for, one with a waiting hold.
    const LoanPicks free = chooseLoan(conn);
    const QString other = conn.scalar(u"select b.书籍编号 from 书籍信息 b join 书目复本 c on c.书籍编号 = b.书籍编号 "
                                      "where b.是否被借出 = '否' and c.书目编号 <> (select 书目编号 from 书目复本 "
                                      "where 书籍编号 = ?) limit 1"_qs,
                                      {free.book})
                              .toString();
    LoanPicks held = free;
    held.book = other;
    const qint64 hold = waitingHold(conn, held);
    const auto program = [&conn](qint64 loan, const QDate& today) { lending::returnLoan(conn, loan, today); };
    const auto before = [&conn](qint64 loan, const QDate& today) { returnBeforeHolds(conn, loan, today); };
    return {{"return_no_holds" + suffix, 1.05, timedReturn(conn, free, 0, program), timedReturn(conn, free, 0, before)},
            {"return_hold" + suffix, 1.2, timedReturn(conn, held, hold, program), timedReturn(conn, held, 0, before)}};
}

const benchpairs::Registrar holdPairs("2 lending", [](benchpairs::Context& ctx) {
    std::vector<benchpairs::Pair> pairs = pairsOn(ctx.conn, "");
    if (!ctx.tmpfs.isEmpty()) {
        const QString copy = ctx.tmpfs + u"/holds.mdb"_qs;
        if (!QFile::copy(ctx.source, copy)) throw DbError(u"cannot copy the library to tmpfs"_qs);
        // Shared by the bodies and closed with them, before the directory goes.
        auto conn = std::shared_ptr<Connection>(new Connection);
        conn->open(u"data source="_qs + copy);
        for (benchpairs::Pair& p : pairsOn(*conn, "_tmpfs")) {
            auto keep = [conn](benchpairs::Body body) {
                return [conn, body](benchmark::State& s) { body(s); };
            };
            pairs.push_back({p.name, p.goal, keep(p.path), keep(p.floor)});
        }
    }
    return pairs;
});

} // namespace
