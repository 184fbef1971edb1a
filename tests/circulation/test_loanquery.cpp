// The loan query: three exclusive options, their queries, the warning.
#include "controls.h"
#include "all_screens.h"
#include "lending.h"
#include "recordgrid.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Column 0 of every row the grid shows.
QStringList shown(Screen* s)
{
    // The data source is null until a query has run, so an empty list can mean either no query or
    // a query that found nothing. Tests that need to tell the two apart also look at the data
    // source or the column count.
    const auto& rs = child<RecordGrid>(s, "DataGrid1")->dataSource();
    QStringList out;
    if (rs)
        for (int r = 0; r < rs->rowCount(); ++r) out << rs->textAt(r, 0);
    return out;
}
} // namespace

class TestLoanQuery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void noOptionChosen();
    void options_data();
    void options();
};

void TestLoanQuery::noOptionChosen()
{
    TestLibrary lib;
    MessageRecorder rec;
    Screen* s = screens::open(u"frmfindborrowinfo"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"查询借书信息"_s);
    // No option may be checked when the screen opens, since a preselected one would let the click
    // below run a query instead of giving the warning.
    for (const char* o : {"Option1", "Option2", "Option3"}) QVERIFY(!child<QRadioButton>(s, o)->isChecked());
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, u"图书管理系统"_s);
    QCOMPARE(rec.messages[0].text, u"请选择查询方式！"_s);
    // A null data source shows that the click stopped at the warning and did not even run an empty
    // query.
    QVERIFY(!child<RecordGrid>(s, "DataGrid1")->dataSource());
}

void TestLoanQuery::options_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name"); // Text1, for Option3
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("rows"); // book numbers, or loan numbers for Option3
    QTest::newRow("lent") << u"Option1"_s << QString() << 8 << QStringList{u"B1"_s, u"B2"_s};
    // B3 is the only book never lent whose flag is still exactly 否. B5 carries 否 with a trailing
    // space and must not match.
    QTest::newRow("on the shelf") << u"Option2"_s << QString() << 8 << QStringList{u"B3"_s};
    // Loan numbers follow the order of the lend calls in options(): B1 is 1, B2 is 2 and B4 is 3.
    // R1 and R2 share the name, so the query finds both of their loans.
    QTest::newRow("two readers, one name") << u"Option3"_s << u"张三"_s << 7 << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("leading space") << u"Option3"_s << u" 张三"_s << 7 << QStringList{};
    // An empty name is a value to match, not a request for everything: R3 has the empty name and
    // holds loan 3, so only that one is listed.
    QTest::newRow("empty name") << u"Option3"_s << QString() << 7 << QStringList{u"3"_s};
    // The whole text is compared as a name. If it became part of the statement, the condition
    // would hold for every loan and rows would appear.
    QTest::newRow("SQL-looking name") << u"Option3"_s << u"' or '1'='1"_s << 7 << QStringList{};
}

void TestLoanQuery::options()
{
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u""_s, u"学生"_s);
    lib.addBook(u"B1"_s, u"书一"_s);
    lib.addBook(u"B2"_s, u"书二"_s);
    lib.addBook(u"B3"_s, u"书三"_s);
    lib.addBook(u"B4"_s, u"书四"_s, u"文学"_s, u"作者"_s, u"出版社"_s, u""_s); // listed under neither
    lib.addBook(u"B5"_s, u"书五"_s, u"文学"_s, u"作者"_s, u"出版社"_s, u"否 "_s);
    const QDate d = QDate::currentDate();
    lending::lend(lib.conn(), u"B1"_s, u"R1"_s, d);
    lending::lend(lib.conn(), u"B2"_s, u"R2"_s, d);
    lending::lend(lib.conn(), u"B4"_s, u"R3"_s, d); // the book's flag becomes 是 ...
    lib.exec(u"update 书籍信息 set 是否被借出 = '' where 书籍编号 = 'B4'"_s); // ... and is edited away

    Screen* s = screens::open(u"frmfindborrowinfo"_s);
    // A first query with another option: the second one replaces it.
    child<QRadioButton>(s, option == u"Option1"_s ? "Option3" : "Option1")->click();
    // Text1 has not been filled yet. For Option1 and Option2 the column count or the rows left by
    // this query differ from the expected ones, so a grid that kept its first result would fail
    // below.
    child<QPushButton>(s, "Command1")->click();

    auto* chosen = child<QRadioButton>(s, qPrintable(option));
    chosen->click();
    for (const char* o : {"Option1", "Option2", "Option3"})
        QCOMPARE(child<QRadioButton>(s, o)->isChecked(), QString::fromLatin1(o) == option);
    child<QLineEdit>(s, "Text1")->setText(name);
    child<QPushButton>(s, "Command1")->click();
    // A query without rows is not an error, so even the rows that expect an empty list must
    // produce no box.
    QCOMPARE(rec.count(), 0);
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    // The column count is checked even when no rows are expected, which proves that the query ran
    // and its result reached the grid.
    QCOMPARE(grid->model()->columnCount(), columns);
    QCOMPARE(shown(s), rows);
    QVERIFY(!grid->allowDelete() && !grid->allowUpdate());
}

QTEST_MAIN(TestLoanQuery)
#include "test_loanquery.moc"
