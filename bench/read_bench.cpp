// Reading: a whole table into a Recordset, the searches as the screens run
// them, and the book grid bound and painted. Each floor is the same SQL
// prepared once, then only reset, bound and stepped, reading every column
// as text: what the program's statement cache does, minus everything else.
#include "bare.h"
#include "connection.h"
#include "pairs.h"
#include "recordgrid.h"
#include "recordset.h"
#include "search.h"

#include <QPixmap>
#include <memory>
#include <sqlite3.h>

namespace {

benchpairs::Body bare(Connection& conn, const QString& sql, const QVariantList& binds = {})
{
    auto q = std::make_shared<BareStatement>(conn, sql);
    return [q, binds](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(q->fetch(binds));
    };
}

benchpairs::Pair searchPair(Connection& conn, const std::string& name, const QString& table,
                            const std::vector<search::Criterion>& criteria)
{
    const auto q = search::build(table, criteria);
    auto path = [&conn, table, criteria](benchmark::State& s) {
        int rows = 0;
        for (auto _ : s) {
            const auto built = search::build(table, criteria);
            Recordset rs(conn);
            rs.open(built->sql, built->binds);
            rows = rs.rowCount();
            benchmark::DoNotOptimize(rows);
        }
        s.counters["rows"] = rows;
    };
    return {name, 1.2, path, bare(conn, q->sql, q->binds)};
}

const benchpairs::Registrar reading("1 read", [](benchpairs::Context& ctx) {
    Connection& conn = ctx.conn;
    const QString allBooks = u"select * from 书籍信息"_qs;
    // One book and one reader from the middle of the generated library.
    Recordset b(conn);
    b.open(u"select * from 书籍信息 where rowid = (select (max(rowid) + 1) / 2 from 书籍信息)"_qs);
    Recordset r(conn);
    r.open(u"select * from 读者信息 where rowid = (select (max(rowid) + 1) / 2 from 读者信息)"_qs);
    if (b.eof() || r.eof()) throw DbError(u"the library has no books or no readers"_qs);
    const QString books = u"书籍信息"_qs, readers = u"读者信息"_qs;

    auto grid = std::make_shared<RecordGrid>();
    grid->resize(1024, 700);
    grid->show();

    std::vector<benchpairs::Pair> pairs;
    pairs.push_back({"open_books", 1.2,
                     [&conn, allBooks](benchmark::State& s) {
                         for (auto _ : s) {
                             Recordset rs(conn);
                             rs.open(allBooks);
                             benchmark::DoNotOptimize(rs.rowCount());
                         }
                     },
                     bare(conn, allBooks)});
    pairs.push_back(searchPair(conn, "search_book_1", books, {{true, u"作者"_qs, b.text(3)}}));
    pairs.push_back(searchPair(conn, "search_book_3", books,
                               {{true, u"类别"_qs, b.text(2)}, {true, u"作者"_qs, b.text(3)}, {true, u"出版社"_qs, b.text(4)}}));
    pairs.push_back(searchPair(conn, "search_reader", readers,
                               {{true, u"读者姓名"_qs, r.text(0)}, {true, u"读者类别"_qs, r.text(3)}}));
    pairs.push_back({"grid_books", 3.0,
                     [&conn, allBooks, grid](benchmark::State& s) {
                         for (auto _ : s) {
                             auto rs = std::make_shared<Recordset>(conn);
                             rs->open(allBooks);
                             grid->setDataSource(rs); // releases the previous result, as a new search does
                             const QPixmap shot = grid->grab();
                             benchmark::DoNotOptimize(shot.cacheKey());
                         }
                         grid->setDataSource(nullptr);
                     },
                     bare(conn, allBooks)});
    return pairs;
});

} // namespace
