// The statistics of one year on a library with 1,000,000 history rows
// (100k books, 20k readers): statistics::compute, every table, beside the
// bare SQL aggregates doing the same work on the same indexes (prepared
// statements stepped, rankings ordered and cut by SQL, nothing assembled).
// The history is added once to a copy of the generated library: five years
// of loans, spread over every book and reader, a few of them anonymised.
#include "bare.h"
#include "pairs.h"
#include "statistics.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace {

// Members are destroyed in reverse order: conn stands first so that it outlives the statements
// prepared on it. Both benchmark bodies share one instance, so path and floor read through the
// same connection.
struct StatsState {
    Connection conn;
    std::unique_ptr<BareStatement> overview, byDay, returns, borrowers, catBooks, catLoans, readerCats, readerLoans,
        topBooks, topReaders, never, bookCats, readerCatList;
};

// Stands in a from clause like a table named l. ?1 and ?2 are the first and last day, both
// included; the dates are yyyy-MM-dd text, so comparing them as strings follows the calendar.
// union all keeps repeated loans, which the counts need.
const char* kLoans = "(select 读者编号, 书籍编号, 借书日期 from 借阅历史 where 借书日期 >= ?1 and 借书日期 <= ?2 "
                     "union all select 读者编号, 书籍编号, 借书日期 from 借阅信息 where 借书日期 >= ?1 and 借书日期 <= ?2) l";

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
    // Shared, because the two bodies returned below run after this function has ended.
    auto s = std::make_shared<StatsState>();
    s->conn.open(u"provider=Microsoft.Jet.oledb.4.0;data source="_qs + file);
    Connection& c = s->conn;
    const QString loans = QString::fromUtf8(kLoans);
    // ?3 makes this a statement of three parameters although ?1 and ?2 do not occur in it; hence
    // the floor binds it the period and then the day.
    s->overview = std::make_unique<BareStatement>(
        c, "select (select count(*) from 书籍信息), (select count(*) from 借阅信息), "
           "(select count(*) from 借阅信息 where 应还日期 < ?3), (select count(*) from 读者信息)");
    s->byDay = std::make_unique<BareStatement>(c, u"select 借书日期, count(*) from "_qs + loans + u" group by 借书日期"_qs);
    s->returns = std::make_unique<BareStatement>(
        c, "select 归还日期, count(*) from 借阅历史 where 归还日期 >= ?1 and 归还日期 <= ?2 group by 归还日期");
    // Anonymised loans carry an empty reader number; without the condition they would count
    // together as one more borrower.
    s->borrowers = std::make_unique<BareStatement>(c, u"select count(distinct 读者编号) from "_qs + loans
                                                          + u" where 读者编号 <> ''"_qs);
    s->bookCats = std::make_unique<BareStatement>(c, "select 类别名称, 种类编号 from 图书类别");
    s->catBooks = std::make_unique<BareStatement>(c, "select 类别, count(*) from 书籍信息 group by 类别");
    // The left join keeps loans whose book is not in 书籍信息; they fall into the group with a null
    // category.
    s->catLoans = std::make_unique<BareStatement>(
        c, u"select b.类别, count(*) from "_qs + loans + u" left join 书籍信息 b on b.书籍编号 = l.书籍编号 group by b.类别"_qs);
    s->readerCatList = std::make_unique<BareStatement>(c, "select 种类名称 from 读者类别");
    s->readerCats = std::make_unique<BareStatement>(c, "select 读者类别, count(*) from 读者信息 group by 读者类别");
    // The test for an empty number belongs to the join, not to a where: anonymised loans are still
    // counted, in the group with a null category, instead of being dropped.
    s->readerLoans = std::make_unique<BareStatement>(
        c, u"select r.读者类别, count(*) from "_qs + loans
               + u" left join 读者信息 r on r.读者编号 = l.读者编号 and l.读者编号 <> '' group by r.读者类别"_qs);
    // Equal counts are ordered by number, so which books make the cut at 20 does not depend on the
    // plan.
    s->topBooks = std::make_unique<BareStatement>(
        c, u"select l.书籍编号, count(*) n, (select 书名 from 书籍信息 b where b.书籍编号 = l.书籍编号) from "_qs + loans
               + u" group by l.书籍编号 order by n desc, l.书籍编号 limit 20"_qs);
    s->topReaders = std::make_unique<BareStatement>(
        c, u"select l.读者编号, count(*) n, (select 读者姓名 from 读者信息 r where r.读者编号 = l.读者编号) from "_qs + loans
               + u" where l.读者编号 <> '' group by l.读者编号 order by n desc, l.读者编号 limit 20"_qs);
    // Only the registration date is bounded by the period (?2). The two not exists have no dates,
    // so a loan at any time, even after the period, takes a book off this list.
    s->never = std::make_unique<BareStatement>(
        c, "select 书籍编号, 书名, 类别, 登记日期 from 书籍信息 b where 登记日期 <= ?2 "
           "and not exists (select 1 from 借阅历史 h where h.书籍编号 = b.书籍编号) "
           "and not exists (select 1 from 借阅信息 o where o.书籍编号 = b.书籍编号) order by 登记日期, 书籍编号");

    // Repeated in the floor: the dates as text binds, the 20 as the limit of both ranking
    // statements. Change them together, or the two sides no longer do the same work.
    const statistics::Options year{QDate(2025, 1, 1), QDate(2025, 12, 31), 20, QDate(2026, 1, 15)};
    auto path = [s, year](benchmark::State& state) {
        for (auto _ : state) {
            const statistics::Report r = statistics::compute(s->conn, year);
            benchmark::DoNotOptimize(r.loans);
        }
    };
    auto floor = [s](benchmark::State& state) {
        const QVariantList period{u"2025-01-01"_qs, u"2025-12-31"_qs}, none;
        const QVariantList withToday{u"2025-01-01"_qs, u"2025-12-31"_qs, u"2026-01-15"_qs};
        // Each statement is paired with a list holding as many values as it has parameters: three
        // for the overview, two for those with a period, none for the plain lists and counts.
        const std::pair<BareStatement*, const QVariantList*> steps[] = {
            {s->overview.get(), &withToday}, {s->byDay.get(), &period},      {s->returns.get(), &period},
            {s->borrowers.get(), &period},   {s->bookCats.get(), &none},     {s->catBooks.get(), &none},
            {s->catLoans.get(), &period},    {s->readerCatList.get(), &none}, {s->readerCats.get(), &none},
            {s->readerLoans.get(), &period}, {s->topBooks.get(), &period},   {s->topReaders.get(), &period},
            {s->never.get(), &period}};
        for (auto _ : state) {
            // The same one read snapshot.
            sqlite3_exec(sqliteHandle(s->conn), "BEGIN", nullptr, nullptr, nullptr);
            size_t bytes = 0;
            // The sum gives the fetched data a use, and DoNotOptimize below keeps it.
            for (const auto& [st, binds] : steps) bytes += st->fetch(*binds);
            sqlite3_exec(sqliteHandle(s->conn), "COMMIT", nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(bytes);
        }
    };
    return std::vector<benchpairs::Pair>{{"stats_year_1m_history", 1.3, path, floor}};
});

} // namespace
