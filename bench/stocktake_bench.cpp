// Stocktake: one scan from the scan box (the lookups and its committed
// row) beside the same statements bare; the report over 100,000 books
// and 100,000 scans beside the bare SQL that gives the same rows; a dump
// of 100,000 numbers in one transaction beside the bare inserts.
#include "bare.h"
#include "connection.h"
#include "pairs.h"
#include "stocktake.h"

#include <QDateTime>
#include <QFile>
#include <array>
#include <memory>

namespace {

// A copy of the generated library with an open stocktake of everything.
std::shared_ptr<Connection> withStocktake(const benchpairs::Context& ctx, const QString& name)
{
    const QString file = ctx.scratch + u'/' + name;
    // QFile::copy refuses to overwrite, so a file left by an earlier run has to go first or the
    // copy below fails.
    QFile::remove(file);
    if (!QFile::copy(ctx.source, file)) throw DbError(u"cannot copy the library"_qs);
    auto c = std::make_shared<Connection>();
    c->open(u"data source="_qs + file);
    // The bare inserts write the same name, bench, as the one who did the scan.
    c->setUser(u"bench"_qs);
    stocktake::start(*c, {});
    return c;
}

// The fixed order matters: the blocks below pick books by their position in this list, so every
// call on the same library must give the same positions.
QStringList bookNumbers(Connection& c)
{
    QStringList nos;
    Statement st(c, u"select 书籍编号 from 书籍信息 order by 书籍编号"_qs);
    while (st.step()) nos << st.value(0).toString();
    return nos;
}

// Local time as text, to the second. The bare scan calls it once per scan, inside the timing; the
// bare dump calls it once and stamps every row with it.
QString now() { return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_qs); }

const benchpairs::Registrar stocktakePairs("8 stocktake", [](benchpairs::Context& ctx) {
    // Each block works on its own copy of the library. The benchmark lambdas capture the
    // connection and the statements as shared pointers by value, so these outlive the block and
    // this function.
    std::vector<benchpairs::Pair> pairs;

    // One scan: the path scans the even books, the floor the odd ones, so
    // that neither meets the other's rows as repeats.
    {
        auto c = withStocktake(ctx, u"stocktake-scan.mdb"_qs);
        const QStringList nos = bookNumbers(*c);
        // The dereference relies on withStocktake having just opened a stocktake on this
        // connection.
        const qint64 no = stocktake::current(*c)->no;
        struct Bare {
            BareStatement begin, commit, open, repeat, insert, book;
            // The statements are built once and reused by every iteration. In repeat, the + 0
            // turns 盘点编号 into an expression, so SQLite cannot use an index on that column for it
            // and the book number is left to drive the lookup. In book, the left join keeps a book
            // that has no withdrawal row and gives it an empty reason.
            explicit Bare(Connection& c)
                : begin(c, "BEGIN IMMEDIATE"), commit(c, "COMMIT"),
                  open(c, "select 盘点编号, 范围, 开始时间 from 盘点 where 结束时间 = ''"),
                  repeat(c, "select 1 from 盘点记录 where 书籍编号 = ? and 盘点编号 + 0 = ?"),
                  insert(c, "insert into 盘点记录 (盘点编号, 书籍编号, 扫描时间, 经办) values (?, ?, ?, ?)"),
                  book(c, "select b.书名, b.类别, b.是否被借出, coalesce(w.注销原因, '') from 书籍信息 b "
                          "left join 图书注销 w on w.书籍编号 = b.书籍编号 where b.书籍编号 = ?")
            {
            }
        };
        auto bare = std::make_shared<Bare>(*c);
        // Next position for each side: 0 for the path, 1 for the floor. Shared rather than local
        // to a run, because the benchmark library may call the same function several times and
        // each call must go on where the last one stopped.
        auto next = std::make_shared<std::array<qsizetype, 2>>(std::array<qsizetype, 2>{0, 1});
        // Steps by two and wraps at the end of the list. With 100,000 books side 0 takes 0, 2, up
        // to 99,998 and then 0 again, so repeats begin after 50,000 scans. The sides stay apart
        // after the wrap only if the count is even: with 5 books, side 0 would go 0, 2, 4, 1. The
        // list must not be empty, as its size is the divisor.
        const auto take = [nos, next](int side) {
            qsizetype& i = (*next)[size_t(side)];
            const QString n = nos[i % nos.size()];
            i += 2;
            return n;
        };
        pairs.push_back({"stocktake_scan_one", 1.2,
                         [c, take, no](benchmark::State& s) {
                             for (auto _ : s) benchmark::DoNotOptimize(stocktake::scanOne(*c, no, take(0)).seen);
                         },
                         [c, bare, take, no](benchmark::State& s) {
                             for (auto _ : s) {
                                 const QString n = take(1);
                                 // The comma operator drops what fetch returns, so a lookup
                                 // without a row does not count as failure; only the run calls
                                 // decide. The && chain also keeps the statements in this order.
                                 const bool ok = bare->begin.run({}) && (bare->open.fetch({}), true) &&
                                                 (bare->repeat.fetch({n, no}), true) &&
                                                 bare->insert.run({no, n, now(), u"bench"_qs}) &&
                                                 (bare->book.fetch({n}), true) && bare->commit.run({});
                                 if (!ok) s.SkipWithError("the bare scan failed");
                             }
                         }});
    }

    // The report: every book scanned but one in ten, 10,000 numbers that
    // are no book, 1,000 books withdrawn.
    {
        auto c = withStocktake(ctx, u"stocktake-report.mdb"_qs);
        const QStringList nos = bookNumbers(*c);
        const qint64 no = stocktake::current(*c)->no;
        {
            Transaction tx(*c);
            BareStatement scan(*c, "insert into 盘点记录 (盘点编号, 书籍编号, 扫描时间, 经办) values (?, ?, ?, 'bench')");
            BareStatement gone(*c, "insert into 图书注销 (书籍编号, 注销原因, 注销日期, 经办, 备注) "
                                   "values (?, '剔除', '2026-01-02', 'bench', '')");
            const QString t = now();
            for (qsizetype i = 0; i < nos.size(); ++i) {
                // Positions 9, 19, 29 and so on stay unscanned: 90,000 scans for 100,000 books,
                // which the 10,000 unknown numbers below bring to 100,000.
                if (i % 10 != 9) scan.run({no, nos[i], t});
                // Position 50 of each hundred is also a scanned one, so these books come up in the
                // report as withdrawn but scanned, not as missing.
                if (i % 100 == 50) gone.run({nos[i]});
            }
            // Padded with zeros to six digits: 42 becomes X000042.
            for (int i = 0; i < 10000; ++i) scan.run({no, u"X%1"_qs.arg(i, 6, 10, QChar(u'0')), t});
            tx.commit();
        }
        // Run after the bulk load, so that the planner's statistics describe the filled tables for
        // both sides.
        c->exec(u"ANALYZE"_qs);
        // The same rows and counts, each kind in one statement.
        const char* sql =
            "with s as (select distinct 书籍编号 from 盘点记录 where 盘点编号 = ?1), "
            "b as (select b.书籍编号, b.书名, b.类别, b.是否被借出 = '是' as lent, w.书籍编号 is not null as gone "
            "from 书籍信息 b left join 图书注销 w on w.书籍编号 = b.书籍编号) "
            "select '未找到', b.书籍编号, b.书名, b.类别 from b where not lent and not gone "
            "and b.书籍编号 not in (select 书籍编号 from s) "
            "union all select case when b.书籍编号 is null then '编号不存在' when b.gone then '已注销' else '借出中' end, "
            "s.书籍编号, b.书名, b.类别 from s left join b on b.书籍编号 = s.书籍编号 where b.书籍编号 is null or b.gone or b.lent "
            "union all select 'counts', count(*), sum(b.书籍编号 in (select 书籍编号 from s)), '' from b where not lent and not gone";
        // The case tests withdrawn before lent, so a book that is both is listed once, as 已注销. The
        // last arm adds one row with the number of books expected on the shelf and how many of
        // them were scanned.
        auto bare = std::make_shared<BareStatement>(*c, sql);
        pairs.push_back({"stocktake_report_100k", 1.2,
                         [c](benchmark::State& s) {
                             size_t rows = 0;
                             for (auto _ : s) rows = stocktake::report(*c).size();
                             s.counters["rows"] = double(rows);
                         },
                         [c, bare, no](benchmark::State& s) {
                             for (auto _ : s) benchmark::DoNotOptimize(bare->fetch({no}));
                         }});
    }

    // A dump of 100,000 numbers (every book once, in a scanner's order) into
    // a new stocktake, one transaction; the floor inserts the same rows.
    {
        auto c = withStocktake(ctx, u"stocktake-dump.mdb"_qs);
        QStringList nos = bookNumbers(*c);
        nos = nos.mid(0, 100000);
        // Swaps the neighbours at 0 and 1, 7 and 8, 14 and 15, so the numbers arrive nearly but
        // not quite sorted. The bound i + 1 keeps the last swap inside the list.
        for (qsizetype i = 0; i + 1 < nos.size(); i += 7) nos.swapItemsAt(i, i + 1);
        auto begin = std::make_shared<BareStatement>(*c, "BEGIN IMMEDIATE");
        auto commit = std::make_shared<BareStatement>(*c, "COMMIT");
        auto insert = std::make_shared<BareStatement>(
            *c, "insert into 盘点记录 (盘点编号, 书籍编号, 扫描时间, 经办) values (?, ?, ?, ?)");
        // Each run on an empty stocktake, emptied outside the timing.
        auto open = std::make_shared<qint64>(stocktake::current(*c)->no);
        // Both sides share the number in open, so whichever runs next cancels the stocktake the
        // previous iteration left, then stores the number of the new one.
        const auto fresh = [c, open](benchmark::State& s) {
            s.PauseTiming();
            stocktake::cancel(*c, *open);
            *open = stocktake::start(*c, {});
            s.ResumeTiming();
        };
        pairs.push_back({"stocktake_dump_100k", 1.5,
                         [c, nos, fresh, open](benchmark::State& s) {
                             for (auto _ : s) {
                                 fresh(s);
                                 benchmark::DoNotOptimize(stocktake::scan(*c, *open, nos).stored);
                             }
                         },
                         [c, nos, fresh, begin, commit, insert](benchmark::State& s) {
                             for (auto _ : s) {
                                 fresh(s);
                                 // Looked up again in each iteration, since fresh has just
                                 // replaced the stocktake.
                                 const qint64 no = stocktake::current(*c)->no;
                                 const QString t = now();
                                 bool ok = begin->run({});
                                 // After a failed insert the remaining ones are skipped, and the
                                 // commit is reached only when every row went in.
                                 for (const QString& n : nos) ok = ok && insert->run({no, n, t, u"bench"_qs});
                                 if (!(ok && commit->run({}))) s.SkipWithError("the bare dump failed");
                             }
                         }});
    }
    return pairs;
});

} // namespace
