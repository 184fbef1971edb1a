// A loan and a return as the counter runs them, on the disk of the run and
// on tmpfs, where no flush hides the CPU cost. The floor is the same three
// writes each way as bare prepared statements in two transactions, with
// none of the checks that the program makes first.
#include "bare.h"
#include "connection.h"
#include "lending.h"
#include "pairs.h"

#include <QDate>
#include <QFile>
#include <memory>
#include <sqlite3.h>

namespace {

benchpairs::Body path(Connection& conn, const LoanPicks& p)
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

benchpairs::Body floor(Connection& conn, const LoanPicks& p)
{
    auto st = std::make_shared<BareLoanWrites>(conn);
    return [st, p](benchmark::State& s) {
        const QDate today = QDate::currentDate();
        const QString on = today.toString(u"yyyy-MM-dd"_qs), due = today.addDays(14).toString(u"yyyy-MM-dd"_qs);
        for (auto _ : s) {
            const qint64 loan = st->lend(p.reader, p.readerName, p.book, p.title, on, due);
            if (!loan || !st->giveBack(loan, p.book, p.reader)) {
                s.SkipWithError(st->error());
                break;
            }
        }
    };
}

const benchpairs::Registrar lendingPairs("2 lending", [](benchpairs::Context& ctx) {
    std::vector<benchpairs::Pair> pairs;
    const LoanPicks disk = chooseLoan(ctx.conn);
    pairs.push_back({"loan_return", 1.2, path(ctx.conn, disk), floor(ctx.conn, disk)});
    if (!ctx.tmpfs.isEmpty()) {
        const QString copy = ctx.tmpfs + u"/lendra.mdb"_qs;
        if (!QFile::copy(ctx.source, copy)) throw DbError(u"cannot copy the library to tmpfs"_qs);
        // Shared by both bodies and closed with them, before the directory goes.
        auto conn = std::shared_ptr<Connection>(new Connection);
        conn->open(u"data source="_qs + copy);
        const LoanPicks mem = chooseLoan(*conn);
        auto keep = [conn](benchpairs::Body body) {
            return [conn, body](benchmark::State& s) { body(s); };
        };
        pairs.push_back({"loan_return_tmpfs", 1.2, keep(path(*conn, mem)), keep(floor(*conn, mem))});
    }
    return pairs;
});

} // namespace
