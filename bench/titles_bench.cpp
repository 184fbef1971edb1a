// lendra-admin titles --csv: every title with its copies counted, written
// as a CSV file (titles::list, titles::toCsv, exchange::writeFile), beside
// the bare query of the same SQL stepped with every cell read and written
// out as CSV bytes to a file of the same name.
#include "connection.h"
#include "exchange.h"
#include "pairs.h"
#include "sqlite_engine.h"
#include "titles.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <sqlite3.h>

namespace {

const char* const kList =
    "select t.书目编号, t.书名, t.作者, t.出版社, t.出版年, t.isbn, t.索书号, t.分类号, t.页数, t.备注, count(b.书籍编号), "
    "coalesce(sum(case when w.书籍编号 is not null then 1 else 0 end), 0), "
    "coalesce(sum(case when w.书籍编号 is null and b.是否被借出 = '是' then 1 else 0 end), 0) "
    "from 书目 t left join 书目复本 l on l.书目编号 = t.书目编号 left join 书籍信息 b on b.书籍编号 = l.书籍编号 "
    "left join 图书注销 w on w.书籍编号 = l.书籍编号 group by t.书目编号, t.书名, t.作者, t.出版社, t.出版年, t.isbn, "
    "t.索书号, t.分类号, t.页数, t.备注 order by t.书目编号";

// The bare side: the rows as CSV (a field quoted when it holds a comma,
// quote or line break), the file written once.
bool bareCsv(sqlite3_stmt* st, const QString& file)
{
    sqlite3_reset(st);
    QByteArray out = "\xEF\xBB\xBF";
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const int cols = sqlite3_column_count(st);
        for (int c = 0; c < cols; ++c) {
            const char* v = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            const int n = sqlite3_column_bytes(st, c);
            if (c) out += ',';
            const QByteArray cell(v, n);
            if (cell.contains(',') || cell.contains('"') || cell.contains('\n')) {
                out += '"';
                out += QByteArray(cell).replace("\"", "\"\"");
                out += '"';
            } else {
                out += cell;
            }
        }
        out += "\r\n";
    }
    QFile::remove(file);
    QFile f(file);
    return rc == SQLITE_DONE && f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

const benchpairs::Registrar titlesPairs("8 titles", [](benchpairs::Context& ctx) {
    const QString file = QDir(ctx.scratch).filePath(u"titles.csv"_qs);
    sqlite3* db = sqliteHandle(ctx.conn);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db, kList, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    std::shared_ptr<sqlite3_stmt> st(raw, sqlite3_finalize);
    std::vector<benchpairs::Pair> pairs;
    pairs.push_back({"titles_csv", 1.3,
                     [&conn = ctx.conn, file](benchmark::State& s) {
                         for (auto _ : s) {
                             QFile::remove(file);
                             exchange::writeFile(file, titles::toCsv(titles::list(conn)), false);
                         }
                     },
                     [db, st, file](benchmark::State& s) {
                         for (auto _ : s)
                             if (!bareCsv(st.get(), file)) s.SkipWithError(sqlite3_errmsg(db));
                     }});
    return pairs;
});

} // namespace
