// The statistics of one year on a library with 1,000,000 history rows
// (100k books, 20k readers): statistics::compute, every table, beside a
// bare script that reads the period once as the program does.
// The history is added once to a copy of the generated library: five years
// of loans, spread over every book and reader, a few of them anonymised.
#include "bare.h"
#include "pairs.h"
#include "history.h"
#include "statistics.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The floor: what a careful script does, in one read snapshot: the same
// counts, every book's and reader's category into a hash map, the loans
// of the period read once and counted into every table on the way, the
// returns by day, the two category lists, the top 20 cut from the counts
// with their names looked up, the never-lent books; plain SQLite calls
// and std containers, nothing assembled into tables.
struct BareStats {
    explicit BareStats(Connection& c)
        : overview(c, "select (select count(*) from 书籍信息), (select count(*) from 借阅信息), "
                      "(select count(*) from 借阅信息 where 应还日期 < ?), (select count(*) from 读者信息)"),
          books(c, "select b.书籍编号, b.类别, coalesce(l.书目编号, 0) from 书籍信息 b left join 书目复本 l on l.书籍编号 = "
                   "b.书籍编号"),
          readers(c, "select 读者编号, 读者类别 from 读者信息"),
          loans(c, "select 读者编号, 书籍编号, 借书日期 from 借阅历史 where 借书日期 >= ?1 and 借书日期 <= ?2 union all "
                   "select 读者编号, 书籍编号, 借书日期 from 借阅信息 where 借书日期 >= ?1 and 借书日期 <= ?2"),
          returns(c, u"select 归还日期, count(*), sum(case when %1 then 1 else 0 end) from 借阅历史 where 归还日期 >= ? and "
                     "归还日期 <= ? group by 归还日期"_qs.arg(history::lostCondition())),
          bookCats(c, "select 类别名称, 种类编号 from 图书类别"), readerCats(c, "select 种类名称 from 读者类别"),
          bookName(c, "select 书名 from 书籍信息 where 书籍编号 = ?"),
          readerName(c, "select 读者姓名 from 读者信息 where 读者编号 = ?"),
          never(c, "select 书籍编号, 书名, 类别, 登记日期 from 书籍信息 b where 登记日期 <= ? and not exists (select 1 from "
                   "借阅历史 h where h.书籍编号 = b.书籍编号) and not exists (select 1 from 借阅信息 o where o.书籍编号 = "
                   "b.书籍编号)")
    {
    }
    BareStatement overview, books, readers, loans, returns, bookCats, readerCats, bookName, readerName, never;

    // The loans counted: what the path's report says as r.loans.
    qint64 run(sqlite3* db, const std::string& from, const std::string& to, const std::string& today)
    {
        using Counts = std::unordered_map<std::string, qint64>;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        qint64 n = 0;
        overview.each({QString::fromStdString(today)}, [](sqlite3_stmt*) {});
        std::unordered_map<std::string, std::string> bookCategory, readerCategory;
        Counts perCategory, perReaderCategory;
        std::unordered_map<std::string, std::unordered_set<qint64>> titlesIn;
        books.each({}, [&](sqlite3_stmt* st) {
            const std::string cat = col(st, 1);
            bookCategory.emplace(col(st, 0), cat);
            ++perCategory[cat];
            if (const qint64 t = sqlite3_column_int64(st, 2)) titlesIn[cat].insert(t);
        });
        readers.each({}, [&](sqlite3_stmt* st) {
            const std::string cat = col(st, 1);
            readerCategory.emplace(col(st, 0), cat);
            ++perReaderCategory[cat];
        });
        Counts byDay, byBook, byReader, bookLoans, readerLoans;
        qint64 goneBooks = 0, goneReaders = 0;
        const QVariantList period{QString::fromStdString(from), QString::fromStdString(to)};
        loans.each(period, [&](sqlite3_stmt* st) {
            const std::string reader = col(st, 0), book = col(st, 1);
            ++n;
            ++byDay[col(st, 2)];
            ++byBook[book];
            const auto b = bookCategory.find(book);
            if (b == bookCategory.end()) ++goneBooks;
            else ++bookLoans[b->second];
            const auto c = reader.empty() ? readerCategory.end() : readerCategory.find(reader);
            if (c == readerCategory.end()) ++goneReaders;
            else ++readerLoans[c->second];
            if (!reader.empty()) ++byReader[reader];
        });
        std::map<std::string, std::array<qint64, 3>> months;
        for (const auto& [day, k] : byDay) months[day.substr(0, 7)][0] += k;
        returns.each(period, [&](sqlite3_stmt* st) {
            auto& m = months[col(st, 0).substr(0, 7)];
            m[1] += sqlite3_column_int64(st, 1) - sqlite3_column_int64(st, 2);
            m[2] += sqlite3_column_int64(st, 2);
        });
        bookCats.each({}, [](sqlite3_stmt*) {});
        readerCats.each({}, [](sqlite3_stmt*) {});
        for (auto* counts : {&byBook, &byReader}) {
            std::vector<std::pair<std::string, qint64>> all(counts->begin(), counts->end());
            const size_t keep = std::min<size_t>(all.size(), 20);
            std::partial_sort(all.begin(), all.begin() + qsizetype(keep), all.end(), [](const auto& a, const auto& b) {
                return a.second != b.second ? a.second > b.second : a.first < b.first;
            });
            BareStatement& name = counts == &byBook ? bookName : readerName;
            for (size_t i = 0; i < keep; ++i) name.each({QString::fromStdString(all[i].first)}, [](sqlite3_stmt*) {});
        }
        std::vector<std::array<std::string, 4>> unlent;
        never.each({QString::fromStdString(to)}, [&](sqlite3_stmt* st) {
            unlent.push_back({col(st, 0), col(st, 1), col(st, 2), col(st, 3)});
        });
        std::sort(unlent.begin(), unlent.end(), [](const auto& a, const auto& b) {
            return a[3] != b[3] ? a[3] < b[3] : a[0] < b[0];
        });
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(goneBooks + goneReaders + qint64(months.size()) + qint64(titlesIn.size()));
        return n;
    }

private:
    static std::string col(sqlite3_stmt* st, int c)
    {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), size_t(sqlite3_column_bytes(st, c)));
    }
};

// Worked example with 100k books and 20k readers: loan 50 takes book 350 and reader 650 (both
// counted from 0), is lent on day 50·7919 mod 1826 = 1534, due on day 1564 and returned on day
// 1544, and is anonymised. As 7 shares no factor with 100,000, the million loans give each book
// exactly ten.
void addHistory(const QString& file)
{
    Connection c;
    c.open(u"provider=Microsoft.Jet.oledb.4.0;data source="_qs + file);
    Transaction tx(c);
    // Loan i: book i·7 mod 100k, reader i·13 mod 20k, lent on day i·7919 mod 1826 from 2022-01-01,
    // returned 0–39 days later; every 50th anonymised.
    c.exec(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000), "
           "b as (select row_number() over (order by 书籍编号) - 1 k, 书籍编号, 书名 from 书籍信息), "
           "r as (select row_number() over (order by 读者编号) - 1 k, 读者编号, 读者姓名 from 读者信息) "
           "insert into 借阅历史 select n.i + 1000000, case when n.i % 50 = 0 then '' else r.读者编号 end, "
           "case when n.i % 50 = 0 then '' else r.读者姓名 end, b.书籍编号, b.书名, "
           "date('2022-01-01', '+' || (n.i * 7919 % 1826) || ' days'), "
           "date('2022-01-01', '+' || (n.i * 7919 % 1826 + 30) || ' days'), "
           "date('2022-01-01', '+' || (n.i * 7919 % 1826 + n.i % 40) || ' days'), 0, 'admin', 'admin' "
           "from n join b on b.k = n.i * 7 % (select count(*) from 书籍信息) "
           "join r on r.k = n.i * 13 % (select count(*) from 读者信息)"_qs);
    tx.commit();
    // Run after the rows are in, so that the planner's statistics, kept in the file, describe the
    // large history to the connection opened later.
    c.exec(u"ANALYZE"_qs);
}

benchpairs::Registrar statsPairs("stats", [](benchpairs::Context& ctx) {
    const QString file = QDir(ctx.scratch).filePath(u"stats.mdb"_qs);
    QFile::copy(ctx.source, file);
    addHistory(file);
    auto conn = std::make_shared<Connection>();
    conn->open(u"provider=Microsoft.Jet.oledb.4.0;data source="_qs + file);
    auto bare = std::make_shared<BareStats>(*conn);
    const statistics::Options year{QDate(2025, 1, 1), QDate(2025, 12, 31), 20, QDate(2026, 1, 15)};
    auto path = [conn, year](benchmark::State& state) {
        for (auto _ : state) {
            const statistics::Report r = statistics::compute(*conn, year);
            benchmark::DoNotOptimize(r.loans);
        }
    };
    // The floor counts what the path counts, or it measures other work.
    const bool same = statistics::compute(*conn, year).loans == bare->run(sqliteHandle(*conn), "2025-01-01", "2025-12-31", "2026-01-15");
    if (!same) std::fprintf(stderr, "stats_year_1m_history: the floor counts other loans than the statistics\n");
    auto floor = [conn, bare, same](benchmark::State& state) {
        if (!same) state.SkipWithError("the floor counts other loans (see the error output)");
        for (auto _ : state) benchmark::DoNotOptimize(bare->run(sqliteHandle(*conn), "2025-01-01", "2025-12-31", "2026-01-15"));
    };
    return std::vector<benchpairs::Pair>{{"stats_year_1m_history", 1.3, path, floor}};
});

} // namespace
