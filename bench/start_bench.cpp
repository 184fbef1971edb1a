// Whole-process start to the first paint of the login window
// (lendra-bench-start, one process per iteration) beside a program linked
// to Qt Widgets alone that shows the same window (lendra-bench-start-floor),
// with a small library and with the benchmark library; and, for the latter,
// the time until the check of every page is done as well. The process ends
// in each: quitting on the first paint also stops the check still running.
#include "dberror.h"
#include "generate.h"
#include "pairs.h"

#include <QDir>
#include <QFile>

namespace {

benchpairs::Body start(const QString& program, const QStringList& args)
{
    return [program, args](benchmark::State& s) {
        for (auto _ : s) {
            if (!benchpairs::runProcess(program, args)) {
                s.SkipWithError("lendra-bench-start failed");
                break;
            }
        }
    };
}

const benchpairs::Registrar starting("9 start", [](benchpairs::Context& ctx) {
    const QString program = ctx.binDir + u"/lendra-bench-start"_qs;
    const auto bare = start(ctx.binDir + u"/lendra-bench-start-floor"_qs, {});
    // Each its own copy: the program may write its statistics when it ends.
    const QString small = ctx.scratch + u"/start-small"_qs, big = ctx.scratch + u"/start-big"_qs;
    QDir().mkpath(small);
    QDir().mkpath(big);
    benchdata::generate(small + u"/lendra.mdb"_qs, {1000, 200, 300});
    if (!QFile::copy(ctx.source, big + u"/lendra.mdb"_qs)) throw DbError(u"cannot copy the library"_qs);
    return std::vector<benchpairs::Pair>{
        {"start_1k", 1.2, start(program, {u"login"_qs, small}), bare},
        // A library of a million books may take a little more: its check starts beside the window.
        {"start_books", ctx.books >= 1000000 ? 1.3 : 1.2, start(program, {u"login"_qs, big}), bare},
        {"start_books_checked", 0, start(program, {u"checked"_qs, big}), bare},
    };
});

} // namespace
