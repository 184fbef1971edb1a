// Whole-process start to the first paint of the login window
// (lendra-bench-start, one process per iteration) beside a bare Qt window,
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
    const auto bare = start(program, {u"bare"_qs});
    // Each its own copy: the program may write its statistics when it ends.
    const QString small = ctx.scratch + u"/start-small"_qs, big = ctx.scratch + u"/start-big"_qs;
    QDir().mkpath(small);
    QDir().mkpath(big);
    benchdata::generate(small + u"/lendra.mdb"_qs, {1000, 200, 300});
    if (!QFile::copy(ctx.source, big + u"/lendra.mdb"_qs)) throw DbError(u"cannot copy the library"_qs);
    return std::vector<benchpairs::Pair>{
        {"start_1k", 1.5, start(program, {u"login"_qs, small}), bare},
        {"start_books", 1.5, start(program, {u"login"_qs, big}), bare},
        {"start_books_checked", 0, start(program, {u"checked"_qs, big}), bare},
    };
});

} // namespace
