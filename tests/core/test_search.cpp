// The search-condition builder shared by the book and reader searches.
#include "recordset.h"
#include "search.h"
#include "testlibrary.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Tests that ticked criteria become a parameterised query and that the typed values match only as
// literal text. The first tests look at the built SQL, its binds and the refusal of unknown names;
// the last runs the query against a small library and compares the book numbers found.
class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void onlyTableColumns();
    void valuesMatchLiterally_data();
    void valuesMatchLiterally();
};

using Ticks = QList<bool>;

void TestSearch::build_data()
{
    QTest::addColumn<Ticks>("ticked"); // 书名, 类别, 作者, 出版社, 书籍编号
    // Just the part after "where "; an empty string means that build() must return no query at
    // all.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("binds");
    QTest::newRow("none") << Ticks{0, 0, 0, 0, 0} << QString() << QStringList{};
    QTest::newRow("first") << Ticks{1, 0, 0, 0, 0} << u"书名 = ?"_s << QStringList{u"t"_s};
    QTest::newRow("later only") << Ticks{0, 0, 0, 1, 0} << u"出版社 = ?"_s << QStringList{u"p"_s};
    QTest::newRow("two") << Ticks{0, 0, 1, 0, 1} << u"作者 = ? and 书籍编号 = ?"_s << QStringList{u"a"_s, u"n"_s};
    QTest::newRow("all") << Ticks{1, 1, 1, 1, 1} << u"书名 = ? and 类别 = ? and 作者 = ? and 出版社 = ? and 书籍编号 = ?"_s
                         << QStringList{u"t"_s, u"c"_s, u"a"_s, u"p"_s, u"n"_s};
}

void TestSearch::build()
{
    QFETCH(Ticks, ticked);
    QFETCH(QString, where);
    QFETCH(QStringList, binds);
    const QStringList cols = {u"书名"_s, u"类别"_s, u"作者"_s, u"出版社"_s, u"书籍编号"_s};
    // The padding differs on purpose from the expected binds: " t " must arrive as "t" and "a  "
    // as "a".
    const QStringList vals = {u" t "_s, u"c"_s, u"a  "_s, u"  p"_s, u"n"_s};
    std::vector<search::Criterion> cs;
    for (int i = 0; i < 5; ++i) cs.push_back({ticked[i], cols[i], vals[i]});
    const auto q = search::build(u"书籍信息"_s, cs);
    QCOMPARE(q.has_value(), !where.isEmpty());
    if (!q) return;
    QCOMPARE(q->sql, u"select * from 书籍信息 where "_s + where);
    QStringList got;
    for (const QVariant& v : q->binds) got << v.toString();
    QCOMPARE(got, binds);
}

void TestSearch::onlyTableColumns()
{
    // Table and column names become part of the SQL text and cannot be bound like values, so a
    // name that is not a real column has to throw.
    QVERIFY_THROWS_EXCEPTION(DbError, search::build(u"书籍信息"_s, {{true, u"1=1 or 书名"_s, u"x"_s}}));
    QVERIFY_THROWS_EXCEPTION(DbError, search::build(u"没有"_s, {{true, u"书名"_s, u"x"_s}}));
    // An unticked criterion is never looked at.
    QVERIFY(!search::build(u"书籍信息"_s, {{false, u"bogus"_s, u"x"_s}}));
}

void TestSearch::valuesMatchLiterally_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("found"); // book numbers, joined by ","
    QTest::newRow("exact") << u"红楼梦"_s << u"B1"_s;
    QTest::newRow("trimmed") << u"  红楼梦 "_s << u"B1"_s;
    QTest::newRow("no partial match") << u"红楼"_s << QString();
    QTest::newRow("percent is no pattern") << u"%"_s << u"B4"_s;
    QTest::newRow("underscore is no pattern") << u"红_梦"_s << QString();
    QTest::newRow("quote") << u"O'Neil"_s << u"B2"_s;
    QTest::newRow("sql") << u"' OR '1'='1"_s << QString();
    // The spaces are trimmed away, but the ticked criterion still makes a condition, so only the
    // book with the empty title is found, not all four.
    QTest::newRow("empty matches empty") << u"   "_s << u"B3"_s;
    QTest::newRow("case counts") << u"o'neil"_s << QString();
}

void TestSearch::valuesMatchLiterally()
{
    QFETCH(QString, typed);
    QFETCH(QString, found);
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    lib.addBook(u"B2"_s, u"O'Neil"_s);
    lib.addBook(u"B3"_s, u""_s);
    lib.addBook(u"B4"_s, u"%"_s);
    const auto q = search::build(u"书籍信息"_s, {{true, u"书名"_s, typed}});
    Recordset rs(lib.conn());
    // The one criterion is ticked, so q holds a query here.
    rs.open(q->sql, q->binds);
    QStringList nos;
    // Column 0 of "select *" is taken as the book number, so this relies on the table's column
    // order.
    for (; !rs.eof(); rs.moveNext()) nos << rs.text(0);
    QCOMPARE(nos.join(u','), found);
}

QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
