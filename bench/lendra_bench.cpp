// Every registered pair (bench/pairs.h): the program's path beside its
// fair floor, all in one run with the repetitions of all pairs randomly
// interleaved, so that what one pair leaves behind (freed memory, a warm
// cache) falls on every pair alike. The table at the end gives path / floor
// from the fastest repetition of each, the ratio of the medians, and the
// spread of the repetitions.
//
//   lendra-bench [--library=FILE] [--summary=OUT] [google benchmark flags]
// OUT receives one tab-separated line per pair: name, goal (0: none), path
// and floor (fastest, ms), ratio, median ratio, spread of path and floor
// (%), and "skipped: why" in the last field when a side could not run
// (then the figures are "-").
// FILE (default bench-library.mdb in the working directory) is made by the
// generator when it does not exist. It is never written: the run works on
// a fresh copy, so every run starts from the same file state.
#include "application.h"
#include "connection.h"
#include "generate.h"
#include "module1.h"
#include "pairs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace benchpairs {

std::vector<Registered>& registered()
{
    static std::vector<Registered> all;
    return all;
}

Registrar::Registrar(std::string group, Maker make) { registered().push_back({std::move(group), std::move(make)}); }

bool runProcess(const QString& path, const QStringList& args, const QString& dir)
{
    // posix_spawn without a shell: the least a start can cost, for path and floor alike.
    std::vector<QByteArray> bytes{QFile::encodeName(path)};
    for (const QString& a : args) bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray where = QFile::encodeName(dir);
    if (!dir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, where.constData());
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace benchpairs

namespace {

struct Stats {
    double min = 0, median = 0, max = 0, cv = 0;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            if (r.error_occurred) errors_[name] = r.error_message;
            if (r.run_type != Run::RT_Aggregate) continue;
            Stats& s = stats_[name];
            const double t = r.GetAdjustedRealTime();
            if (r.aggregate_name == "min") s.min = t;
            else if (r.aggregate_name == "median") s.median = t;
            else if (r.aggregate_name == "max") s.max = t;
            else if (r.aggregate_name == "cv") s.cv = r.real_accumulated_time; // a fraction
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %11s %11s %7s %7s %7s %7s %6s\n", "pair", "path (ms)", "floor (ms)", "ratio", "median",
                    "spread", "", "goal");
        std::printf("%-24s %11s %11s %7s %7s %7s %7s %6s\n", "", "fastest", "fastest", "", "ratio", "path", "floor",
                    "");
        for (const auto& [pair, goal] : goals) {
            const std::string p = pair + "/path", f = pair + "/floor";
            for (const std::string& side : {p, f}) {
                if (errors_.count(side)) {
                    std::printf("%-24s skipped: %s\n", pair.c_str(), errors_[side].c_str());
                    if (summary) std::fprintf(summary, "%s\t%g\t-\t-\t-\t-\t-\t-\tskipped: %s\n", pair.c_str(), goal,
                                              errors_[side].c_str());
                    goto next;
                }
            }
            if (stats_.count(p) && stats_.count(f)) {
                const Stats& a = stats_[p];
                const Stats& b = stats_[f];
                const double ratio = a.min / b.min;
                std::printf("%-24s %11.3f %11.3f %6.2fx %6.2fx %6.1f%% %6.1f%% ", pair.c_str(), a.min, b.min, ratio,
                            a.median / b.median, 100 * a.cv, 100 * b.cv);
                if (goal > 0) std::printf("%5.2fx %s\n", goal, ratio <= goal ? "met" : "MISSED");
                else std::printf("%6s\n", "-");
                if (summary)
                    std::fprintf(summary, "%s\t%g\t%.4f\t%.4f\t%.3f\t%.3f\t%.1f\t%.1f\t\n", pair.c_str(), goal, a.min,
                                 b.min, ratio, a.median / b.median, 100 * a.cv, 100 * b.cv);
            }
        next:;
        }
        std::printf("(spread: coefficient of variation of the repetitions)\n");
    }
    std::vector<std::pair<std::string, double>> goals;
    FILE* summary = nullptr;

private:
    std::map<std::string, Stats> stats_;
    std::map<std::string, std::string> errors_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QString file = u"bench-library.mdb"_qs;
    // Defaults first, so that flags given on the command line win.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.3";
    static char repetitions[] = "--benchmark_repetitions=10";
    std::vector<char*> rest{argv[0], interleave, minTime, repetitions};
    QString summary;
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--library=", 10)) file = QString::fromLocal8Bit(argv[i] + 10);
        else if (!std::strncmp(argv[i], "--summary=", 10)) summary = QString::fromLocal8Bit(argv[i] + 10);
        else rest.push_back(argv[i]);
    }
    int restc = int(rest.size());
    LendraApplication app(restc, rest.data());
    app.loadChinese();

    QTemporaryDir scratch(QDir::current().absoluteFilePath(u"scratch-XXXXXX"_qs));
    std::unique_ptr<QTemporaryDir> tmpfs;
    if (QFileInfo(u"/dev/shm"_qs).isDir()) tmpfs = std::make_unique<QTemporaryDir>(u"/dev/shm/lendra-bench-XXXXXX"_qs);
    const QString copy = scratch.filePath(u"lendra.mdb"_qs);
    benchpairs::Context ctx{Module1::db_conn, copy, QFileInfo(file).absoluteFilePath(), scratch.path(),
                            tmpfs && tmpfs->isValid() ? tmpfs->path() : QString(), app.applicationDirPath()};
    try {
        if (!QFileInfo::exists(file)) {
            std::fprintf(stderr, "generating %s ...\n", file.toUtf8().constData());
            benchdata::generate(file);
        }
        if (!scratch.isValid() || !QFile::copy(file, copy)) throw DbError(u"cannot copy the library"_qs);
        Module1::db_conn.open(u"data source="_qs + copy);
        ctx.books = Module1::db_conn.scalar(u"select count(*) from 书籍信息"_qs).toLongLong();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 1;
    }

    RatioReporter reporter;
    std::vector<benchpairs::Pair> pairs;
    {
        auto groups = benchpairs::registered();
        std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.group < b.group; });
        // A group that cannot be made (its floor's SQL no longer fits the
        // schema, say) is named and left out; the others still run.
        // LENDRA_BENCH_GROUPS (a pattern of group names) makes only those:
        // a maker may copy the library and fill it first, minutes at a
        // million books, whatever rows the filter then runs.
        const QRegularExpression only(qEnvironmentVariable("LENDRA_BENCH_GROUPS"));
        for (const auto& g : groups) {
            if (!only.match(QString::fromStdString(g.group)).hasMatch()) continue;
            try {
                for (benchpairs::Pair& p : g.make(ctx)) pairs.push_back(std::move(p));
            } catch (const DbError& e) {
                std::fprintf(stderr, "group \"%s\" left out: %s\n", g.group.c_str(), e.description().toUtf8().constData());
            }
        }
    }
    auto add = [](const std::string& name, const benchpairs::Body& body) {
        // Other work on the machine (and the disk's flushes) only ever adds
        // time, so the fastest repetition is the steadiest figure; the
        // median and the spread show how steady it was.
        // A body that throws ends its row as skipped, not the whole run.
        auto guarded = [body](benchmark::State& s) {
            try {
                body(s);
            } catch (const std::exception& e) {
                s.SkipWithError(e.what());
            } catch (...) {
                s.SkipWithError("an unknown exception");
            }
        };
        benchmark::RegisterBenchmark(name.c_str(), guarded)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true);
    };
    for (const benchpairs::Pair& p : pairs) {
        add(p.name + "/path", p.path);
        add(p.name + "/floor", p.floor);
        reporter.goals.emplace_back(p.name, p.goal);
    }

    benchmark::Initialize(&restc, rest.data());
    if (!summary.isEmpty() && !(reporter.summary = std::fopen(QFile::encodeName(summary).constData(), "w"))) {
        std::fprintf(stderr, "cannot write %s\n", summary.toUtf8().constData());
        return 1;
    }
    std::printf("library: %lld books, a fresh copy of %s\n", qlonglong(ctx.books), ctx.source.toUtf8().constData());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    benchmark::ClearRegisteredBenchmarks();
    if (reporter.summary) std::fclose(reporter.summary);
    pairs.clear(); // what the pairs hold goes before the library closes
    Module1::db_conn.close();
    return 0;
}
