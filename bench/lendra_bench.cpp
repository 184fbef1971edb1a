// Each measured path of the program beside its bare floor, in one run.
// At the end a table gives path / floor for every pair (best of 7 repetitions).
//
//   lendra-bench [--library=FILE] [google benchmark flags]
// FILE (default bench-library.mdb in the working directory) is made by
// the generator when it does not exist yet.
#include "application.h"
#include "connection.h"
#include "generate.h"
#include "lending.h"
#include "module1.h"
#include "recordgrid.h"
#include "recordset.h"
#include "search.h"

#include <QDate>
#include <algorithm>
#include <QFileInfo>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace {

sqlite3* db() { return Module1::db_conn.handle(); }

// The floor of every read: prepare, bind as text, step, read every column as text.
size_t bareFetch(const QString& sql, const QVariantList& binds = {})
{
    const QByteArray u8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db(), u8.constData(), int(u8.size()), &st, nullptr) != SQLITE_OK) std::abort();
    bindValues(st, binds);
    const int cols = sqlite3_column_count(st);
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < cols; ++c) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += size_t(sqlite3_column_bytes(st, c));
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

const QString allBooks = u"select * from 书籍信息"_qs;

struct Picks {
    QString author, category, publisher; // of one book in the middle of the catalogue
    QString readerName, readerCategory;
    QString freeBook, freeBookTitle, reader, readerFullName; // for the loan and return
} picks;

void choosePicks()
{
    Recordset b(Module1::db_conn);
    b.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {u"B050000"_qs});
    picks.category = b.text(2);
    picks.author = b.text(3);
    picks.publisher = b.text(4);
    Recordset r(Module1::db_conn);
    r.open(u"select * from 读者信息 where 读者编号 = ?"_qs, {u"R010000"_qs});
    picks.readerName = r.text(0);
    picks.readerCategory = r.text(3);
    picks.freeBook = Module1::db_conn.scalar(u"select 书籍编号 from 书籍信息 where 是否被借出 = '否' limit 1"_qs).toString();
    picks.freeBookTitle = Module1::db_conn.scalar(u"select 书名 from 书籍信息 where 书籍编号 = ?"_qs, {picks.freeBook}).toString();
    picks.reader = Module1::db_conn.scalar(u"select 读者编号 from 读者信息 r join 读者类别 c on c.种类名称 = r.读者类别 "
                                           "where r.已借数量 < c.借书数量 limit 1"_qs).toString();
    picks.readerFullName = Module1::db_conn.scalar(u"select 读者姓名 from 读者信息 where 读者编号 = ?"_qs, {picks.reader}).toString();
}

void openRecordset(benchmark::State& s, const QString& sql, const QVariantList& binds)
{
    for (auto _ : s) {
        Recordset rs(Module1::db_conn);
        rs.open(sql, binds);
        benchmark::DoNotOptimize(rs.rowCount());
    }
}

void openBare(benchmark::State& s, const QString& sql, const QVariantList& binds)
{
    for (auto _ : s) benchmark::DoNotOptimize(bareFetch(sql, binds));
}

// A search as the screens run it: the builder, then the result set.
void searchPath(benchmark::State& s, const QString& table, const std::vector<search::Criterion>& criteria)
{
    int rows = 0;
    for (auto _ : s) {
        const auto q = search::build(table, criteria);
        Recordset rs(Module1::db_conn);
        rs.open(q->sql, q->binds);
        rows = rs.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    s.counters["rows"] = rows;
}

void searchBare(benchmark::State& s, const QString& table, const std::vector<search::Criterion>& criteria)
{
    const auto q = search::build(table, criteria);
    for (auto _ : s) benchmark::DoNotOptimize(bareFetch(q->sql, q->binds));
}

RecordGrid* grid = nullptr;

void gridPath(benchmark::State& s)
{
    for (auto _ : s) {
        auto rs = std::make_shared<Recordset>(Module1::db_conn);
        rs->open(allBooks);
        grid->setDataSource(rs); // releases the previous result, as a new search does
        const QPixmap shot = grid->grab();
        benchmark::DoNotOptimize(shot.cacheKey());
    }
    grid->setDataSource(nullptr);
}

void loanPath(benchmark::State& s)
{
    const QDate today = QDate::currentDate();
    for (auto _ : s) {
        const lending::LendResult r = lending::lend(Module1::db_conn, picks.freeBook, picks.reader, today);
        if (r.outcome != lending::LendOutcome::Lent) {
            s.SkipWithError("lending refused");
            break;
        }
        lending::returnLoan(Module1::db_conn, r.loanNo);
    }
}

struct Prepared {
    sqlite3_stmt* st = nullptr;
    explicit Prepared(const char* sql)
    {
        if (sqlite3_prepare_v2(db(), sql, -1, &st, nullptr) != SQLITE_OK) std::abort();
    }
    ~Prepared() { sqlite3_finalize(st); }
    void run(const QVariantList& binds)
    {
        sqlite3_reset(st);
        bindValues(st, binds);
        if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    }
};

// The same three writes each way, straight SQL in one transaction each.
void loanBare(benchmark::State& s)
{
    const QDate today = QDate::currentDate();
    Prepared begin("BEGIN IMMEDIATE"), commit("COMMIT");
    Prepared insert("insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)");
    Prepared flag("update 书籍信息 set 是否被借出 = ? where 书籍编号 = ?");
    Prepared count("update 读者信息 set 已借数量 = 已借数量 + ? where 读者编号 = ?");
    Prepared remove("delete from 借阅信息 where 借阅编号 = ?");
    const QString on = today.toString(u"yyyy-MM-dd"_qs), due = today.addDays(14).toString(u"yyyy-MM-dd"_qs);
    for (auto _ : s) {
        begin.run({});
        insert.run({picks.reader, picks.readerFullName, picks.freeBook, picks.freeBookTitle, on, due});
        const qint64 loan = sqlite3_last_insert_rowid(db());
        flag.run({u"是"_qs, picks.freeBook});
        count.run({1, picks.reader});
        commit.run({});
        begin.run({});
        remove.run({loan});
        flag.run({u"否"_qs, picks.freeBook});
        count.run({-1, picks.reader});
        commit.run({});
    }
}

// Collects the best repetition of each and prints path / floor for every pair.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            const bool best = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if (best || (r.run_type == Run::RT_Iteration && !times_.count(name)))
                times_[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-26s %12s %12s %8s %6s\n", "pair", "path (ms)", "floor (ms)", "ratio", "goal");
        for (const auto& [pair, goal] : goals) {
            const auto p = times_.find(pair + "/path"), f = times_.find(pair + "/floor");
            if (p == times_.end() || f == times_.end()) continue;
            const double ratio = p->second / f->second;
            std::printf("%-26s %12.3f %12.3f %7.2fx %5.1fx %s\n", pair.c_str(), p->second, f->second, ratio, goal,
                        ratio <= goal ? "met" : "MISSED");
        }
    }
    std::vector<std::pair<std::string, double>> goals;

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QString file = u"bench-library.mdb"_qs;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--library=", 10)) file = QString::fromLocal8Bit(argv[i] + 10);
        else rest.push_back(argv[i]);
    }
    int restc = int(rest.size());
    LendraApplication app(restc, rest.data());
    app.loadChinese();
    try {
        if (!QFileInfo::exists(file)) {
            std::fprintf(stderr, "generating %s ...\n", file.toUtf8().constData());
            benchdata::generate(file);
        }
        Module1::db_conn.open(u"data source="_qs + file);
        choosePicks();
    } catch (const DbError& e) {
        std::fprintf(stderr, "%s\n", e.description().toUtf8().constData());
        return 1;
    }
    RecordGrid view;
    view.resize(1024, 700);
    view.show();
    grid = &view;

    const QString books = u"书籍信息"_qs, readers = u"读者信息"_qs;
    const std::vector<search::Criterion> one = {{true, u"作者"_qs, picks.author}};
    const std::vector<search::Criterion> three = {
        {true, u"类别"_qs, picks.category}, {true, u"作者"_qs, picks.author}, {true, u"出版社"_qs, picks.publisher}};
    const std::vector<search::Criterion> reader = {{true, u"读者姓名"_qs, picks.readerName},
                                                   {true, u"读者类别"_qs, picks.readerCategory}};

    auto add = [](const std::string& name, auto fn) {
        // The best of 7: other work on the machine (and the disk's flushes)
        // only ever adds time, so the fastest repetition is the steadiest.
        return benchmark::RegisterBenchmark(name.c_str(), fn)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(7)
            ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
            ->ReportAggregatesOnly(true);
    };
    add("open_books/path", [](benchmark::State& s) { openRecordset(s, allBooks, {}); });
    add("open_books/floor", [](benchmark::State& s) { openBare(s, allBooks, {}); });
    add("search_book_1/path", [&](benchmark::State& s) { searchPath(s, books, one); });
    add("search_book_1/floor", [&](benchmark::State& s) { searchBare(s, books, one); });
    add("search_book_3/path", [&](benchmark::State& s) { searchPath(s, books, three); });
    add("search_book_3/floor", [&](benchmark::State& s) { searchBare(s, books, three); });
    add("search_reader/path", [&](benchmark::State& s) { searchPath(s, readers, reader); });
    add("search_reader/floor", [&](benchmark::State& s) { searchBare(s, readers, reader); });
    add("grid_books/path", gridPath);
    add("grid_books/floor", [](benchmark::State& s) { openBare(s, allBooks, {}); });
    add("loan_return/path", loanPath);
    add("loan_return/floor", loanBare);

    benchmark::Initialize(&restc, rest.data());
    RatioReporter reporter;
    reporter.goals = {{"open_books", 1.5},    {"search_book_1", 1.5}, {"search_book_3", 1.5},
                      {"search_reader", 1.5}, {"grid_books", 3.0},    {"loan_return", 1.2}};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    grid = nullptr;
    Module1::db_conn.close();
    return 0;
}
