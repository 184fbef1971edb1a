// The collection in shelf order and as an education bureau counts it, on
// the generated library with a 中图法 call number on every title and a price
// on most copies (written once into a copy of the library):
// - shelf_list: collection::shelfList, every copy in shelf order, beside
//   the same rows read bare and sorted by a key computed beforehand (what
//   is left is reading the call numbers into their keys);
// - clc_report: collection::bureau (the classes, the years, the pupils,
//   复本 and 剔旧候选), beside bare SQL aggregates doing the same work with the
//   class and the price of every row computed beforehand, in temp tables
//   (what is left is reading the call numbers and the prices).
#include "bare.h"
#include "callnumber.h"
#include "collection.h"
#include "pairs.h"
#include "price.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>

namespace {

// Letters, digits, an optional decimal part, a 种次号, now and then a volume;
// prices as catalogues write them, one in twenty missing.
void addCallNumbers(const QString& file)
{
    Connection c;
    c.open(u"data source="_qs + file);
    Transaction tx(c);
    c.exec(u"update 书目 set 索书号 = substr('ABCDEFGHIJKNOPQRSXZ', 书目编号 % 19 + 1, 1) "
           "|| case when 书目编号 % 7 = 0 then substr('BDFGHJKLMNPQSUV', 书目编号 % 15 + 1, 1) else '' end "
           "|| (书目编号 * 37 % 900 + 100) || case when 书目编号 % 3 = 0 then '.' || (书目编号 % 89 + 1) else '' end "
           "|| '/' || (书目编号 * 13 % 400 + 1) || case when 书目编号 % 11 = 0 then '-' || (书目编号 % 4 + 1) else '' end, "
           "分类号 = ''"_qs);
    c.exec(u"delete from 复本详情"_qs);
    c.exec(u"insert into 复本详情 (书籍编号, 价格, 备注) select 书籍编号, "
           "case when rowid % 20 = 0 then '' when rowid % 3 = 0 then 'CNY' || (rowid % 90 + 10) || '.50' "
           "when rowid % 3 = 1 then (rowid % 90 + 10) || '元' else '￥' || (rowid % 90 + 10) end, '' from 书籍信息"_qs);
    tx.commit();
    c.exec(u"ANALYZE"_qs);
}

struct ShelfState {
    Connection conn;
    std::unique_ptr<BareStatement> rows;
    std::vector<QByteArray> keys; // per row of `rows`, in its order
    std::unique_ptr<BareStatement> byClass, byYear, pupils, many, weeding;
};

const char* kShelfRows = "select b.书籍编号, coalesce(t.索书号, ''), b.书名, b.类别, b.是否被借出, "
                         "case when w.书籍编号 is null then 0 else 1 end "
                         "from 书籍信息 b left join 书目复本 c on c.书籍编号 = b.书籍编号 "
                         "left join 书目 t on t.书目编号 = c.书目编号 left join 图书注销 w on w.书籍编号 = b.书籍编号";

QString text(sqlite3_stmt* st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}

benchpairs::Registrar collectionPairs("collection", [](benchpairs::Context& ctx) {
    const QString file = QDir(ctx.scratch).filePath(u"collection.mdb"_qs);
    QFile::copy(ctx.source, file);
    addCallNumbers(file);
    auto s = std::make_shared<ShelfState>();
    s->conn.open(u"data source="_qs + file);
    sqlite3* db = sqliteHandle(s->conn);
    s->rows = std::make_unique<BareStatement>(s->conn, kShelfRows);
    {
        Statement st(s->conn, QString::fromUtf8(kShelfRows));
        while (st.step()) s->keys.push_back(callno::sortKey(st.value(1).toString()));
    }
    // What the floor of the report is given: each title's class, each copy's price in cents.
    sqlite3_exec(db, "create temp table 类 (书目编号 integer primary key, 类 text not null)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "create temp table 价 (书籍编号 text primary key, 分 integer)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "create temp table 键 (书籍编号 text primary key, 键 blob not null)", nullptr, nullptr, nullptr);
    {
        Transaction tx(s->conn);
        {
            Statement st(s->conn, u"select 书目编号, 分类号, 索书号 from 书目"_qs);
            BareStatement put(s->conn, "insert into temp.类 values (?, ?)");
            while (st.step()) {
                QString code = callno::reportClass(st.value(1).toString());
                if (code.isEmpty()) code = callno::reportClass(st.value(2).toString());
                put.run({st.value(0), code});
            }
        }
        {
            Statement st(s->conn, u"select b.书籍编号, coalesce(d.价格, ''), coalesce(t.索书号, '') from 书籍信息 b "
                                  "left join 复本详情 d on d.书籍编号 = b.书籍编号 left join 书目复本 c on c.书籍编号 = b.书籍编号 "
                                  "left join 书目 t on t.书目编号 = c.书目编号"_qs);
            BareStatement price(s->conn, "insert into temp.价 values (?, ?)");
            BareStatement key(s->conn, "insert into temp.键 values (?, ?)");
            while (st.step()) {
                const std::optional<qint64> cents = price::cents(st.value(1).toString());
                price.run({st.value(0), cents ? QVariant(*cents) : QVariant()});
                key.run({st.value(0), callno::sortKey(st.value(2).toString())});
            }
        }
        tx.commit();
    }
    const char* copies = "from 书籍信息 b left join 书目复本 c on c.书籍编号 = b.书籍编号 left join temp.类 k on k.书目编号 = c.书目编号 "
                         "left join temp.价 p on p.书籍编号 = b.书籍编号";
    // T's second level counts in T as well: the rows of a two-letter class once more under its letter.
    s->byClass = std::make_unique<BareStatement>(
        s->conn, u"select code, count(distinct 书目编号), count(*), sum(分), count(*) - count(分) from ("
                 "select coalesce(k.类, '') code, c.书目编号, p.分 "_qs + QString::fromUtf8(copies) +
                     u" union all select substr(k.类, 1, 1), c.书目编号, p.分 "_qs + QString::fromUtf8(copies) +
                     u" where length(k.类) = 2) group by code"_qs);
    s->byYear = std::make_unique<BareStatement>(
        s->conn, u"select substr(b.登记日期, 1, 4), count(distinct c.书目编号), count(*), sum(p.分) "_qs +
                     QString::fromUtf8(copies) + u" group by 1"_qs);
    s->pupils = std::make_unique<BareStatement>(s->conn, "select count(*) from 读者信息 where 读者类别 = ?");
    s->many = std::make_unique<BareStatement>(
        s->conn, "select t.书目编号, t.书名, t.索书号, count(*) from 书目 t join 书目复本 c on c.书目编号 = t.书目编号 "
                 "group by t.书目编号, t.书名, t.索书号 having count(*) > ? order by count(*) desc, t.书目编号");
    s->weeding = std::make_unique<BareStatement>(
        s->conn, "select b.书籍编号, coalesce(t.索书号, ''), b.书名, b.出版日期, "
                 "(select max(h.借书日期) from 借阅历史 h where h.书籍编号 = b.书籍编号) lh, "
                 "(select max(l.借书日期) from 借阅信息 l where l.书籍编号 = b.书籍编号) ll "
                 "from 书籍信息 b left join 书目复本 c on c.书籍编号 = b.书籍编号 left join 书目 t on t.书目编号 = c.书目编号 "
                 "join temp.键 k on k.书籍编号 = b.书籍编号 "
                 "where b.出版日期 < ? and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号) "
                 "and coalesce(max(coalesce(lh, ''), coalesce(ll, '')), '') < ? order by k.键, b.书籍编号");
    const QString pupilCategory =
        s->conn.scalar(u"select 读者类别 from 读者信息 group by 读者类别 order by count(*) desc limit 1"_qs).toString();

    auto shelfPath = [s](benchmark::State& state) {
        for (auto _ : state) {
            const std::vector<collection::ShelfRow> rows = collection::shelfList(s->conn, {});
            benchmark::DoNotOptimize(rows.size());
        }
    };
    auto shelfFloor = [s, db](benchmark::State& state) {
        struct Row {
            const QByteArray* key;
            collection::ShelfRow row;
        };
        for (auto _ : state) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            std::vector<Row> rows;
            rows.reserve(s->keys.size());
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, kShelfRows, -1, &st, nullptr);
            size_t i = 0;
            while (sqlite3_step(st) == SQLITE_ROW && i < s->keys.size()) {
                const QString lent = text(st, 4);
                rows.push_back({&s->keys[i++],
                                {text(st, 0), text(st, 1), text(st, 2), text(st, 3),
                                 sqlite3_column_int(st, 5) ? u"已注销"_qs : lent == u"是"_qs ? u"借出"_qs : u"在架"_qs}});
            }
            sqlite3_finalize(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                return *a.key != *b.key ? *a.key < *b.key : a.row.bookNo < b.row.bookNo;
            });
            benchmark::DoNotOptimize(rows.size());
        }
    };
    const QDate today(2027, 1, 5);
    auto reportPath = [s, pupilCategory, today](benchmark::State& state) {
        collection::BureauOptions o;
        o.pupilCategories = {pupilCategory};
        for (auto _ : state) {
            const collection::Bureau b = collection::bureau(s->conn, o, today);
            benchmark::DoNotOptimize(b.copies);
        }
    };
    auto reportFloor = [s, db, pupilCategory](benchmark::State& state) {
        const QVariantList none, pupil{pupilCategory}, over{3}, weed{u"2017-01-01"_qs, u"2022-01-05"_qs};
        for (auto _ : state) {
            // The same one read snapshot.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            size_t bytes = s->byClass->fetch(none) + s->byYear->fetch(none) + s->pupils->fetch(pupil) +
                           s->many->fetch(over) + s->weeding->fetch(weed);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(bytes);
        }
    };
    return std::vector<benchpairs::Pair>{{"shelf_list", 1.3, shelfPath, shelfFloor},
                                         {"clc_report", 1.3, reportPath, reportFloor}};
});

} // namespace
