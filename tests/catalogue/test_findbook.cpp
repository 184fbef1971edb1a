// Book search: the criteria, the hand-over to lending, and the indexes
// behind every search and lookup by number.
#include "controls.h"
#include "holds.h"
#include "all_screens.h"
#include "connection.h"
#include "frmfindbook.h"
#include "module1.h"
#include "recordgrid.h"
#include "screen.h"
#include "screens.h"
#include "search.h"
#include "testlibrary.h"
#include "withdrawals.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
const QString kTitle = u"[图书管理系统]"_qs;

void typeText(QWidget* w, const QString& text)
{
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// The book numbers the grid shows, in its order.
QStringList shown(Screen* s)
{
    const auto& rs = child<RecordGrid>(s, "DataGrid1")->dataSource();
    QStringList nos;
    if (rs)
        for (int r = 0; r < rs->rowCount(); ++r) nos << rs->textAt(r, 0);
    return nos;
}

void fillBooks(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_qs);
    lib.addBookCategory(u"历史"_qs);
    lib.addBook(u"B1"_qs, u"三国演义"_qs, u"文学"_qs, u"罗贯中"_qs, u"人民文学"_qs);
    lib.addBook(u"B2"_qs, u"红楼梦"_qs, u"文学"_qs, u"曹雪芹"_qs, u"人民文学"_qs);
    lib.addBook(u"B3"_qs, u"史记"_qs, u"历史"_qs, u"司马迁"_qs, u"中华书局"_qs);
    lib.addBook(u"B4"_qs, u"O'Reilly 50%_off"_qs, u"历史"_qs, QString(), u"中华书局"_qs);
    lib.addBook(u"B5"_qs, u"𠀀𪚥"_qs, u"文学"_qs, u"' or '1'='1"_qs, u"人民文学"_qs, u"是"_qs);
}

// Ticks the named boxes ("1" to "5") and types the values into their inputs.
void runSearch(Screen* s, const QString& ticks, const QStringList& values)
{
    const char* checks[] = {"Check1", "Check2", "Check3", "Check4", "Check5"};
    for (int i = 0; i < 5; ++i) child<QCheckBox>(s, checks[i])->setChecked(ticks.contains(QChar(u'1' + i)));
    QWidget* inputs[] = {child<QLineEdit>(s, "Text1"), child<QComboBox>(s, "Combo1")->lineEdit(),
                         child<QLineEdit>(s, "Text2"), child<QLineEdit>(s, "Text3"), child<QLineEdit>(s, "Text4")};
    for (int i = 0; i < 5 && i < values.size(); ++i) {
        auto* edit = static_cast<QLineEdit*>(inputs[i]);
        edit->clear();
        typeText(edit, values[i]);
    }
    child<QPushButton>(s, "Command1")->click();
}
} // namespace

class TestFindBook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void opening();
    void criteria_data();
    void criteria();
    void categoryPromptWhenNoCategories();
    void borrowThisBook_data();
    void borrowThisBook();
    void withdrawnStatus();
    void waitingHolds();
    void handOverOutlivesTheScreen();
    void borrowScreenKeepsItsBook();
    void queriesUseAnIndex_data();
    void queriesUseAnIndex();
};

void TestFindBook::opening()
{
    TestLibrary lib;
    fillBooks(lib);
    Screen* s = screens::open(u"frmfindbook"_qs);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"查询图书"_qs);
    auto* combo = child<QComboBox>(s, "Combo1");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), u"文学"_qs);
    QVERIFY(child<QPushButton>(s, "Command1")->isDefault());
    QCOMPARE(child<QPushButton>(s, "Command3")->text(), u"借这本书"_qs);
    QVERIFY(shown(s).isEmpty());
}

void TestFindBook::criteria_data()
{
    QTest::addColumn<QString>("ticks"); // boxes in the order 书名, 图书类别, 作者, 出版社, 编号
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    QTest::newRow("title") << u"1"_qs << QStringList{u"三国演义"_qs} << QStringList{u"B1"_qs};
    QTest::newRow("title and category")
        << u"12"_qs << QStringList{u"红楼梦"_qs, u"文学"_qs} << QStringList{u"B2"_qs};
    QTest::newRow("title and other category") << u"12"_qs << QStringList{u"红楼梦"_qs, u"历史"_qs} << none;
    QTest::newRow("category typed") << u"2"_qs << QStringList{u""_qs, u"历史"_qs} << QStringList{u"B3"_qs, u"B4"_qs};
    QTest::newRow("publisher only") << u"4"_qs << QStringList{u""_qs, u""_qs, u""_qs, u"中华书局"_qs}
                                    << QStringList{u"B3"_qs, u"B4"_qs};
    QTest::newRow("number only") << u"5"_qs << QStringList{u""_qs, u""_qs, u""_qs, u""_qs, u"B2"_qs}
                                 << QStringList{u"B2"_qs};
    QTest::newRow("author and number") << u"35"_qs << QStringList{u""_qs, u""_qs, u"罗贯中"_qs, u""_qs, u"B1"_qs}
                                       << QStringList{u"B1"_qs};
    QTest::newRow("author and wrong number")
        << u"35"_qs << QStringList{u""_qs, u""_qs, u"罗贯中"_qs, u""_qs, u"B2"_qs} << none;
    QTest::newRow("all five") << u"12345"_qs
                              << QStringList{u"史记"_qs, u"历史"_qs, u"司马迁"_qs, u"中华书局"_qs, u"B3"_qs}
                              << QStringList{u"B3"_qs};
    QTest::newRow("empty author") << u"3"_qs << QStringList{u""_qs, u""_qs, u""_qs} << QStringList{u"B4"_qs};
    QTest::newRow("all-space author") << u"3"_qs << QStringList{u""_qs, u""_qs, u"   "_qs} << QStringList{u"B4"_qs};
    QTest::newRow("spaces around") << u"1"_qs << QStringList{u"  史记 "_qs} << QStringList{u"B3"_qs};
    QTest::newRow("no partial match") << u"1"_qs << QStringList{u"三国"_qs} << none;
    QTest::newRow("quote, percent, underscore")
        << u"1"_qs << QStringList{u"O'Reilly 50%_off"_qs} << QStringList{u"B4"_qs};
    QTest::newRow("pattern is literal") << u"1"_qs << QStringList{u"%"_qs} << none;
    QTest::newRow("SQL-looking author")
        << u"3"_qs << QStringList{u""_qs, u""_qs, u"' or '1'='1"_qs} << QStringList{u"B5"_qs};
    QTest::newRow("non-BMP title") << u"1"_qs << QStringList{u"𠀀𪚥"_qs} << QStringList{u"B5"_qs};
    QTest::newRow("10,000 characters") << u"1"_qs << QStringList{QString(10000, u'书')} << none;
}

void TestFindBook::criteria()
{
    QFETCH(QString, ticks);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib);
    Screen* s = screens::open(u"frmfindbook"_qs);
    runSearch(s, ticks, values);
    QCOMPARE(rec.count(), 0);
    QCOMPARE(shown(s), expected);
    QVERIFY(!child<RecordGrid>(s, "DataGrid1")->allowUpdate());

    // Nothing ticked: a warning, and the grid keeps what it showed.
    runSearch(s, QString(), {});
    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 请选择查询方式！"_qs});
    QCOMPARE(shown(s), expected);
    QCOMPARE(lib.count(u"书籍信息"_qs), 5);
}

void TestFindBook::categoryPromptWhenNoCategories()
{
    TestLibrary lib;
    lib.addBook(u"B1"_qs, u"书"_qs, u"选择类别"_qs);
    lib.addBook(u"B2"_qs, u"书"_qs, u"文学"_qs);
    Screen* s = screens::open(u"frmfindbook"_qs);
    auto* combo = child<QComboBox>(s, "Combo1");
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentText(), u"选择类别"_qs);
    child<QCheckBox>(s, "Check2")->setChecked(true);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(shown(s), QStringList{u"B1"_qs});
}

void TestFindBook::borrowThisBook_data()
{
    QTest::addColumn<QString>("flag");   // the book's flag at the search
    QTest::addColumn<QString>("change"); // made in the file after the search
    QTest::addColumn<QString>("message"); // empty: the borrow screen opens
    QTest::newRow("on the shelf") << u"否"_qs << QString() << QString();
    QTest::newRow("empty flag") << u""_qs << QString() << QString();
    QTest::newRow("是 and a space") << u"是 "_qs << QString() << QString();
    QTest::newRow("lent") << u"是"_qs << QString() << u"此书已被借出！"_qs;
    QTest::newRow("lent since the search")
        << u"否"_qs << u"update 书籍信息 set 是否被借出 = '是'"_qs << u"此书已被借出！"_qs;
    QTest::newRow("deleted since the search")
        << u"否"_qs << u"delete from 书籍信息"_qs << u"此书已不存在，无法借阅！"_qs;
}

void TestFindBook::borrowThisBook()
{
    QFETCH(QString, flag);
    QFETCH(QString, change);
    QFETCH(QString, message);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_qs, u"三国演义"_qs, u"文学"_qs, u"罗贯中"_qs, u"人民文学"_qs, flag);
    lib.addReaderCategory(u"学生"_qs, 5, 1);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    Screen* s = screens::open(u"frmfindbook"_qs);

    // Before any row was current since the start.
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 请选择要借阅的图书！"_qs});
    rec.clear();

    runSearch(s, u"5"_qs, {u""_qs, u""_qs, u""_qs, u""_qs, u"B1"_qs});
    QCOMPARE(Module1::borrow_book_no, u"B1"_qs);
    QCOMPARE(frmfindbook::currentLentFlag(), flag);
    if (!change.isEmpty()) lib.exec(change);
    child<QPushButton>(s, "Command3")->click();
    Screen* borrow = screens::find(u"frmborrowbook"_qs);
    if (message.isEmpty()) {
        QCOMPARE(rec.count(), 0);
        QVERIFY(borrow);
        QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B1"_qs);
        QVERIFY(screens::find(u"frmfindbook"_qs)); // stays open behind it
    } else {
        QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" "_qs + message});
        QVERIFY(!borrow);
    }
}

// A withdrawn book's row says so under the grid, beside its title's copies
// (a withdrawn copy is not on the shelf); the grid shows the row as stored,
// and a book on the shelf gets no status line.
void TestFindBook::withdrawnStatus()
{
    TestLibrary lib;
    fillBooks(lib);
    withdrawals::withdraw(lib.conn(), u"B3"_qs, u"损坏"_qs, u"水泡"_qs, QDate(2027, 1, 2));
    Screen* s = screens::open(u"frmfindbook"_qs);
    runSearch(s, u"2"_qs, {u""_qs, u"历史"_qs});
    QCOMPARE(shown(s), (QStringList{u"B3"_qs, u"B4"_qs}));
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    QCOMPARE(Module1::borrow_book_no, u"B3"_qs);
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"同书共 1 册，在架 0 册\n状态：已注销（损坏，2027-01-02）"_qs);
    QCOMPARE(grid->dataSource()->textAt(0, 7), u"否"_qs);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QCOMPARE(Module1::borrow_book_no, u"B4"_qs);
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"同书共 1 册，在架 1 册"_qs);
}

// A book whose title readers wait for says how many, beside its copies.
void TestFindBook::waitingHolds()
{
    TestLibrary lib;
    fillBooks(lib);
    lib.addReaderCategory(u"学生"_qs, 5, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    QCOMPARE(holds::place(lib.conn(), u"R1"_qs, u"B5"_qs).outcome, holds::PlaceOutcome::Placed);
    Screen* s = screens::open(u"frmfindbook"_qs);
    runSearch(s, u"5"_qs, {u""_qs, u""_qs, u""_qs, u""_qs, u"B5"_qs});
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"同书共 1 册，在架 0 册　预约 1 人"_qs);
}

// borrow_book_no and the flag describe the last current row, across a
// search without a match and across closing and reopening the screen.
void TestFindBook::handOverOutlivesTheScreen()
{
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib);
    lib.addReaderCategory(u"学生"_qs, 5, 1);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    Screen* s = screens::open(u"frmfindbook"_qs);
    runSearch(s, u"4"_qs, {u""_qs, u""_qs, u""_qs, u"人民文学"_qs});
    QCOMPARE(shown(s), (QStringList{u"B1"_qs, u"B2"_qs, u"B5"_qs}));
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    grid->setCurrentIndex(grid->model()->index(2, 3)); // B5, lent
    QCOMPARE(Module1::borrow_book_no, u"B5"_qs);
    grid->setCurrentIndex(grid->model()->index(1, 5)); // B2
    QCOMPARE(Module1::borrow_book_no, u"B2"_qs);
    QCOMPARE(frmfindbook::currentLentFlag(), u"否"_qs);

    runSearch(s, u"1"_qs, {u"没有这本书"_qs});
    QVERIFY(shown(s).isEmpty());
    QCOMPARE(Module1::borrow_book_no, u"B2"_qs);

    s->close();
    QTRY_VERIFY(!screens::find(u"frmfindbook"_qs));
    s = screens::open(u"frmfindbook"_qs);
    QVERIFY(shown(s).isEmpty());
    child<QPushButton>(s, "Command3")->click();
    Screen* borrow = screens::find(u"frmborrowbook"_qs);
    QVERIFY(borrow);
    QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B2"_qs);
}

// Another row chosen in the search while the borrow screen is open: the
// borrow screen still lends the book it shows.
void TestFindBook::borrowScreenKeepsItsBook()
{
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib);
    lib.addReaderCategory(u"学生"_qs, 5, 1);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    Screen* s = screens::open(u"frmfindbook"_qs);
    runSearch(s, u"2"_qs, {u""_qs, u"历史"_qs});
    child<QPushButton>(s, "Command3")->click(); // B3
    Screen* borrow = screens::find(u"frmborrowbook"_qs);
    QVERIFY(borrow);
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    grid->setCurrentIndex(grid->model()->index(1, 0)); // B4
    QCOMPARE(Module1::borrow_book_no, u"B4"_qs);
    child<QPushButton>(s, "Command3")->click(); // only raises the open one
    QCOMPARE(screens::find(u"frmborrowbook"_qs), borrow);
    QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B3"_qs);

    auto* combo1 = child<QComboBox>(borrow, "Combo1");
    QTest::keyClick(combo1, Qt::Key_Down);
    child<QPushButton>(borrow, "Command1")->click();
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_qs);
    QCOMPARE(lib.dump(u"select 书籍编号 from 借阅信息"_qs), u"B3"_qs);
    QCOMPARE(lib.dump(u"select 书籍编号 from 书籍信息 where 是否被借出 = '是'"_qs), u"B3\nB5"_qs);
}

void TestFindBook::queriesUseAnIndex_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("binds");
    const auto single = [](const QString& column) {
        return search::build(u"书籍信息"_qs, {{true, column, u"x"_qs}})->sql;
    };
    for (const QString& c : {u"书名"_qs, u"类别"_qs, u"作者"_qs, u"出版社"_qs, u"书籍编号"_qs})
        QTest::newRow(qPrintable(u"book search by "_qs + c)) << single(c) << 1;
    QTest::newRow("book by number") << u"select * from 书籍信息 where 书籍编号 = ?"_qs << 1;
    QTest::newRow("reader by number") << u"select * from 读者信息 where 读者编号 = ?"_qs << 1;
    QTest::newRow("reader category by name") << u"select * from 读者类别 where 种类名称 = ?"_qs << 1;
    QTest::newRow("loan by number") << u"select * from 借阅信息 where 借阅编号 = ?"_qs << 1;
    QTest::newRow("loans by reader name") << u"select * from 借阅信息 where 读者姓名 = ?"_qs << 1;
    QTest::newRow("loans by book number") << u"select * from 借阅信息 where 书籍编号 = ?"_qs << 1;
    // The loan query's lists by the two-valued flag read the table: an
    // index on it cost every loan and return more than it saved them.
}

void TestFindBook::queriesUseAnIndex()
{
    QFETCH(QString, sql);
    QFETCH(int, binds);
    TestLibrary lib;
    QVariantList values;
    for (int i = 0; i < binds; ++i) values << u"x"_qs;
    // The data layer reads "select rowid, * …"; the plan is the same.
    Statement st(lib.conn(), u"explain query plan "_qs + sql, values);
    QStringList plan;
    while (st.step()) plan << st.value(3).toString();
    const QString text = plan.join(u"; "_qs);
    QVERIFY2(text.startsWith(u"SEARCH"_qs) && text.contains(u" USING "_qs), qPrintable(text));
}

QTEST_MAIN(TestFindBook)
#include "test_findbook.moc"
