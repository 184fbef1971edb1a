// Reading: a whole table into a Recordset, the searches as the screens run
// them, and the book grid bound and painted. Each floor is the same SQL
// prepared once, then only reset, bound and stepped, reading every column
// as text: what the program's statement cache does, minus everything else.
#include "connection.h"
#include "pairs.h"
#include "recordgrid.h"
#include "recordset.h"
#include "search.h"

#include <QPixmap>
#include <memory>
#include <sqlite3.h>

namespace {

class BareQuery {
public:
    BareQuery(Connection& conn, const QString& sql, const QVariantList& binds) : binds_(binds)
    {
        const QByteArray u8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(conn.handle(), u8.constData(), int(u8.size()), SQLITE_PREPARE_PERSISTENT,
                                          &st_, nullptr);
        if (rc != SQLITE_OK) throw conn.error(rc);
    }
    ~BareQuery() { sqlite3_finalize(st_); }
    BareQuery(const BareQuery&) = delete;
    BareQuery& operator=(const BareQuery&) = delete;
    size_t run()
    {
        sqlite3_reset(st_);
        bindValues(st_, binds_);
        const int cols = sqlite3_column_count(st_);
        size_t bytes = 0;
        while (sqlite3_step(st_) == SQLITE_ROW) {
            for (int c = 0; c < cols; ++c) {
                benchmark::DoNotOptimize(sqlite3_column_text(st_, c));
                bytes += size_t(sqlite3_column_bytes(st_, c));
            }
        }
        return bytes;
    }

private:
    sqlite3_stmt* st_ = nullptr;
    QVariantList binds_;
};

benchpairs::Body bare(Connection& conn, const QString& sql, const QVariantList& binds = {})
{
    auto q = std::make_shared<BareQuery>(conn, sql, binds);
    return [q](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(q->run());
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
