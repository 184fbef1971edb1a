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

using namespace Qt::StringLiterals;

namespace {
// Title part of a recorded message box; the expected strings put "W" in front of it and a space
// and the message after it.
const QString kTitle = u"[图书管理系统]"_s;

// Sends the whole string as one key press without a key code, so Chinese text, characters outside
// the BMP and a 10,000-character value reach the input like typing, with no key needed for each
// character.
void typeText(QWidget* w, const QString& text)
{
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, text, Qt::NoModifier);
}

// The book numbers the grid shows, in its order.
QStringList shown(Screen* s)
{
    // A null data source gives an empty list, just as a search without a match does, so an empty
    // result alone does not tell the two apart.
    const auto& rs = child<RecordGrid>(s, "DataGrid1")->dataSource();
    QStringList nos;
    if (rs)
        for (int r = 0; r < rs->rowCount(); ++r) nos << rs->textAt(r, 0);
    return nos;
}

// The expected lists of most tests rest on these rows: 文学 holds B1, B2 and B5, 历史 holds B3 and B4;
// 人民文学 published B1, B2 and B5, 中华书局 B3 and B4. A changed or added row shifts those results and
// the row indexes used on the grid.
void fillBooks(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"历史"_s);
    lib.addBook(u"B1"_s, u"三国演义"_s, u"文学"_s, u"罗贯中"_s, u"人民文学"_s);
    lib.addBook(u"B2"_s, u"红楼梦"_s, u"文学"_s, u"曹雪芹"_s, u"人民文学"_s);
    lib.addBook(u"B3"_s, u"史记"_s, u"历史"_s, u"司马迁"_s, u"中华书局"_s);
    // The one book without an author, which the empty-author searches must find. Its title carries
    // a quote and both LIKE wildcards.
    lib.addBook(u"B4"_s, u"O'Reilly 50%_off"_s, u"历史"_s, QString(), u"中华书局"_s);
    // Both characters of the title lie outside the BMP, so each takes two QChars. The author reads
    // like a piece of SQL, and the last argument marks the book as lent.
    lib.addBook(u"B5"_s, u"𠀀𪚥"_s, u"文学"_s, u"' or '1'='1"_s, u"人民文学"_s, u"是"_s);
}

// Ticks the named boxes ("1" to "5") and types the values into their inputs.
void runSearch(Screen* s, const QString& ticks, const QStringList& values)
{
    const char* checks[] = {"Check1", "Check2", "Check3", "Check4", "Check5"};
    // Each box is set either way, so no tick is left from an earlier run: "35" ticks Check3 and
    // Check5 and clears the other three.
    for (int i = 0; i < 5; ++i) child<QCheckBox>(s, checks[i])->setChecked(ticks.contains(QChar(u'1' + i)));
    // Same order as the boxes above. The category goes into the combo's own line edit, so it can
    // be any text, not just a listed entry; that also makes the cast below valid for all five.
    QWidget* inputs[] = {child<QLineEdit>(s, "Text1"), child<QComboBox>(s, "Combo1")->lineEdit(),
                         child<QLineEdit>(s, "Text2"), child<QLineEdit>(s, "Text3"), child<QLineEdit>(s, "Text4")};
    // Inputs beyond the end of the list keep their text. An empty list therefore changes the ticks
    // alone.
    for (int i = 0; i < 5 && i < values.size(); ++i) {
        auto* edit = static_cast<QLineEdit*>(inputs[i]);
        edit->clear();
        typeText(edit, values[i]);
    }
    child<QPushButton>(s, "Command1")->click();
}
} // namespace

// Qt Test runs initTestCase first, so the screens are registered before a test opens one by name.
// A slot ending in _data supplies the rows for the slot of the same name, which runs once per row.
// Each test makes its own TestLibrary, and makes it before opening a screen.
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
    Screen* s = screens::open(u"frmfindbook"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"查询图书"_s);
    auto* combo = child<QComboBox>(s, "Combo1");
    // The two categories of fillBooks, with the first one preselected.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), u"文学"_s);
    QVERIFY(child<QPushButton>(s, "Command1")->isDefault());
    QCOMPARE(child<QPushButton>(s, "Command3")->text(), u"借这本书"_s);
    // Opening the screen runs no search by itself.
    QVERIFY(shown(s).isEmpty());
}

// A value belongs to the box at its position, so the empty strings only fill the places of
// unticked boxes: "publisher only" needs three of them before 中华书局.
void TestFindBook::criteria_data()
{
    QTest::addColumn<QString>("ticks"); // boxes in the order 书名, 图书类别, 作者, 出版社, 编号
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("expected");
    const QStringList none;
    QTest::newRow("title") << u"1"_s << QStringList{u"三国演义"_s} << QStringList{u"B1"_s};
    QTest::newRow("title and category")
        << u"12"_s << QStringList{u"红楼梦"_s, u"文学"_s} << QStringList{u"B2"_s};
    // The title exists but in 文学: ticked criteria must all hold, not just one of them.
    QTest::newRow("title and other category") << u"12"_s << QStringList{u"红楼梦"_s, u"历史"_s} << none;
    QTest::newRow("category typed") << u"2"_s << QStringList{u""_s, u"历史"_s} << QStringList{u"B3"_s, u"B4"_s};
    QTest::newRow("publisher only") << u"4"_s << QStringList{u""_s, u""_s, u""_s, u"中华书局"_s}
                                    << QStringList{u"B3"_s, u"B4"_s};
    QTest::newRow("number only") << u"5"_s << QStringList{u""_s, u""_s, u""_s, u""_s, u"B2"_s}
                                 << QStringList{u"B2"_s};
    QTest::newRow("author and number") << u"35"_s << QStringList{u""_s, u""_s, u"罗贯中"_s, u""_s, u"B1"_s}
                                       << QStringList{u"B1"_s};
    // Both values occur in the table, but in different books (B1 and B2), so nothing may match.
    QTest::newRow("author and wrong number")
        << u"35"_s << QStringList{u""_s, u""_s, u"罗贯中"_s, u""_s, u"B2"_s} << none;
    QTest::newRow("all five") << u"12345"_s
                              << QStringList{u"史记"_s, u"历史"_s, u"司马迁"_s, u"中华书局"_s, u"B3"_s}
                              << QStringList{u"B3"_s};
    // A ticked box with nothing typed is still a criterion: it asks for books without an author
    // and finds B4, whose author was given as a null string, rather than all five.
    QTest::newRow("empty author") << u"3"_s << QStringList{u""_s, u""_s, u""_s} << QStringList{u"B4"_s};
    // Spaces alone count as empty, so this gives the same result as the row above.
    QTest::newRow("all-space author") << u"3"_s << QStringList{u""_s, u""_s, u"   "_s} << QStringList{u"B4"_s};
    QTest::newRow("spaces around") << u"1"_s << QStringList{u"  史记 "_s} << QStringList{u"B3"_s};
    // The comparison is for equality: 三国 is the start of B1's title and still does not find it.
    QTest::newRow("no partial match") << u"1"_s << QStringList{u"三国"_s} << none;
    QTest::newRow("quote, percent, underscore")
        << u"1"_s << QStringList{u"O'Reilly 50%_off"_s} << QStringList{u"B4"_s};
    // As a LIKE pattern this would match every title; taken literally it matches none.
    QTest::newRow("pattern is literal") << u"1"_s << QStringList{u"%"_s} << none;
    // Spliced into the SQL, this text would change the condition and bring in other books. As a
    // plain value it finds just the book whose author is this very text.
    QTest::newRow("SQL-looking author")
        << u"3"_s << QStringList{u""_s, u""_s, u"' or '1'='1"_s} << QStringList{u"B5"_s};
    QTest::newRow("non-BMP title") << u"1"_s << QStringList{u"𠀀𪚥"_s} << QStringList{u"B5"_s};
    QTest::newRow("10,000 characters") << u"1"_s << QStringList{QString(10000, u'书')} << none;
}

// Each row runs two searches on one screen: the row's own, then one with no box ticked, which must
// leave the first result standing.
void TestFindBook::criteria()
{
    QFETCH(QString, ticks);
    QFETCH(QStringList, values);
    QFETCH(QStringList, expected);
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib);
    Screen* s = screens::open(u"frmfindbook"_s);
    runSearch(s, ticks, values);
    // A search without a match is silent too: the rows that expect nothing also pass through here.
    QCOMPARE(rec.count(), 0);
    QCOMPARE(shown(s), expected);
    QVERIFY(!child<RecordGrid>(s, "DataGrid1")->allowUpdate());

    // Nothing ticked: a warning, and the grid keeps what it showed.
    runSearch(s, QString(), {});
    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 请选择查询方式！"_s});
    QCOMPARE(shown(s), expected);
    // Neither search, whatever its text, may have removed or added a book.
    QCOMPARE(lib.count(u"书籍信息"_s), 5);
}

// With no categories on file the combo shows a prompt as its text, and the search takes that text
// literally. It finds B1, filed under a category of exactly that name, and not B2.
void TestFindBook::categoryPromptWhenNoCategories()
{
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书"_s, u"选择类别"_s);
    lib.addBook(u"B2"_s, u"书"_s, u"文学"_s);
    Screen* s = screens::open(u"frmfindbook"_s);
    auto* combo = child<QComboBox>(s, "Combo1");
    QCOMPARE(combo->count(), 0);
    QCOMPARE(combo->currentText(), u"选择类别"_s);
    child<QCheckBox>(s, "Check2")->setChecked(true);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(shown(s), QStringList{u"B1"_s});
}

void TestFindBook::borrowThisBook_data()
{
    QTest::addColumn<QString>("flag");   // the book's flag at the search
    QTest::addColumn<QString>("change"); // made in the file after the search
    QTest::addColumn<QString>("message"); // empty: the borrow screen opens
    QTest::newRow("on the shelf") << u"否"_s << QString() << QString();
    // Just the exact text 是 counts as lent. An empty flag and, in the next row, 是 followed by a
    // space both let the borrow screen open.
    QTest::newRow("empty flag") << u""_s << QString() << QString();
    QTest::newRow("是 and a space") << u"是 "_s << QString() << QString();
    QTest::newRow("lent") << u"是"_s << QString() << u"此书已被借出！"_s;
    // The flag seen at the search still says 否, so this refusal can come only from looking at the
    // table again when the button is clicked.
    QTest::newRow("lent since the search")
        << u"否"_s << u"update 书籍信息 set 是否被借出 = '是'"_s << u"此书已被借出！"_s;
    QTest::newRow("deleted since the search")
        << u"否"_s << u"delete from 书籍信息"_s << u"此书已不存在，无法借阅！"_s;
}

void TestFindBook::borrowThisBook()
{
    QFETCH(QString, flag);
    QFETCH(QString, change);
    QFETCH(QString, message);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_s, u"三国演义"_s, u"文学"_s, u"罗贯中"_s, u"人民文学"_s, flag);
    lib.addReaderCategory(u"学生"_s, 5, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    Screen* s = screens::open(u"frmfindbook"_s);

    // Before any row was current since the start.
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 请选择要借阅的图书！"_s});
    rec.clear();

    // The single match becomes the current row without a click in the grid, and that alone hands
    // over its number and flag.
    runSearch(s, u"5"_s, {u""_s, u""_s, u""_s, u""_s, u"B1"_s});
    QCOMPARE(Module1::borrow_book_no, u"B1"_s);
    // The flag is handed over as stored, neither trimmed nor turned into yes or no.
    QCOMPARE(frmfindbook::currentLentFlag(), flag);
    // Must come after the search and before the click, or the screen would have no outdated row to
    // act on.
    if (!change.isEmpty()) lib.exec(change);
    child<QPushButton>(s, "Command3")->click();
    Screen* borrow = screens::find(u"frmborrowbook"_s);
    if (message.isEmpty()) {
        QCOMPARE(rec.count(), 0);
        QVERIFY(borrow);
        QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B1"_s);
        QVERIFY(screens::find(u"frmfindbook"_s)); // stays open behind it
    } else {
        QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" "_s + message});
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
    withdrawals::withdraw(lib.conn(), u"B3"_s, u"损坏"_s, u"水泡"_s, QDate(2027, 1, 2));
    Screen* s = screens::open(u"frmfindbook"_s);
    runSearch(s, u"2"_s, {u""_s, u"历史"_s});
    QCOMPARE(shown(s), (QStringList{u"B3"_s, u"B4"_s}));
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    QCOMPARE(Module1::borrow_book_no, u"B3"_s);
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"同书共 1 册，在架 0 册\n状态：已注销（损坏，2027-01-02）"_s);
    // Column 7 is the lent flag. Withdrawing does not touch it, so the count of 0 on the shelf
    // above cannot come from this flag.
    QCOMPARE(grid->dataSource()->textAt(0, 7), u"否"_s);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QCOMPARE(Module1::borrow_book_no, u"B4"_s);
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"同书共 1 册，在架 1 册"_s);
}

// A book whose title readers wait for says how many, beside its copies.
void TestFindBook::waitingHolds()
{
    TestLibrary lib;
    fillBooks(lib);
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // B5 is the book fillBooks marks as lent, which is why the label below counts 0 of 1 on the
    // shelf next to the one waiting reader.
    QCOMPARE(holds::place(lib.conn(), u"R1"_s, u"B5"_s).outcome, holds::PlaceOutcome::Placed);
    Screen* s = screens::open(u"frmfindbook"_s);
    runSearch(s, u"5"_s, {u""_s, u""_s, u""_s, u""_s, u"B5"_s});
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"同书共 1 册，在架 0 册　预约 1 人"_s);
}

// borrow_book_no and the flag describe the last current row, across a
// search without a match and across closing and reopening the screen.
void TestFindBook::handOverOutlivesTheScreen()
{
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib);
    lib.addReaderCategory(u"学生"_s, 5, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    Screen* s = screens::open(u"frmfindbook"_s);
    runSearch(s, u"4"_s, {u""_s, u""_s, u""_s, u"人民文学"_s});
    // The order matters here: the indexes below take row 2 as B5 and row 1 as B2. They also use
    // different columns, since the hand-over goes by the row and not by the cell.
    QCOMPARE(shown(s), (QStringList{u"B1"_s, u"B2"_s, u"B5"_s}));
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    grid->setCurrentIndex(grid->model()->index(2, 3)); // B5, lent
    QCOMPARE(Module1::borrow_book_no, u"B5"_s);
    grid->setCurrentIndex(grid->model()->index(1, 5)); // B2
    QCOMPARE(Module1::borrow_book_no, u"B2"_s);
    QCOMPARE(frmfindbook::currentLentFlag(), u"否"_s);

    runSearch(s, u"1"_s, {u"没有这本书"_s});
    QVERIFY(shown(s).isEmpty());
    // An empty result makes no row current, so the book chosen before it stays handed over.
    QCOMPARE(Module1::borrow_book_no, u"B2"_s);

    s->close();
    // The closed screen goes away only once events are processed. Waiting for that makes the next
    // open build a new screen instead of returning the old one.
    QTRY_VERIFY(!screens::find(u"frmfindbook"_s));
    s = screens::open(u"frmfindbook"_s);
    QVERIFY(shown(s).isEmpty());
    // The new grid is empty, so the number and flag used here come from the static values left by
    // the earlier screen.
    child<QPushButton>(s, "Command3")->click();
    Screen* borrow = screens::find(u"frmborrowbook"_s);
    QVERIFY(borrow);
    QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B2"_s);
}

// Another row chosen in the search while the borrow screen is open: the
// borrow screen still lends the book it shows.
void TestFindBook::borrowScreenKeepsItsBook()
{
    TestLibrary lib;
    MessageRecorder rec;
    fillBooks(lib);
    lib.addReaderCategory(u"学生"_s, 5, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    Screen* s = screens::open(u"frmfindbook"_s);
    runSearch(s, u"2"_s, {u""_s, u"历史"_s});
    child<QPushButton>(s, "Command3")->click(); // B3
    Screen* borrow = screens::find(u"frmborrowbook"_s);
    QVERIFY(borrow);
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    grid->setCurrentIndex(grid->model()->index(1, 0)); // B4
    QCOMPARE(Module1::borrow_book_no, u"B4"_s);
    child<QPushButton>(s, "Command3")->click(); // only raises the open one
    // The same pointer shows that no second borrow screen was made, and the label below that the
    // open one was not switched to B4.
    QCOMPARE(screens::find(u"frmborrowbook"_s), borrow);
    QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B3"_s);

    auto* combo1 = child<QComboBox>(borrow, "Combo1");
    QTest::keyClick(combo1, Qt::Key_Down);
    child<QPushButton>(borrow, "Command1")->click();
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_s);
    QCOMPARE(lib.dump(u"select 书籍编号 from 借阅信息"_s), u"B3"_s);
    // B5 was lent from the start, so B3 is the one book this loan added. B4, current in the search
    // at that moment, stays free.
    QCOMPARE(lib.dump(u"select 书籍编号 from 书籍信息 where 是否被借出 = '是'"_s), u"B3\nB5"_s);
}

void TestFindBook::queriesUseAnIndex_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("binds");
    // Takes the SQL from search::build instead of a copy written here, so a change in how it words
    // a condition is checked against the indexes too. One ticked criterion gives one placeholder,
    // hence the bind count of 1 below.
    const auto single = [](const QString& column) {
        return search::build(u"书籍信息"_s, {{true, column, u"x"_s}})->sql;
    };
    for (const QString& c : {u"书名"_s, u"类别"_s, u"作者"_s, u"出版社"_s, u"书籍编号"_s})
        QTest::newRow(qPrintable(u"book search by "_s + c)) << single(c) << 1;
    QTest::newRow("book by number") << u"select * from 书籍信息 where 书籍编号 = ?"_s << 1;
    QTest::newRow("reader by number") << u"select * from 读者信息 where 读者编号 = ?"_s << 1;
    QTest::newRow("reader category by name") << u"select * from 读者类别 where 种类名称 = ?"_s << 1;
    QTest::newRow("loan by number") << u"select * from 借阅信息 where 借阅编号 = ?"_s << 1;
    QTest::newRow("loans by reader name") << u"select * from 借阅信息 where 读者姓名 = ?"_s << 1;
    QTest::newRow("loans by book number") << u"select * from 借阅信息 where 书籍编号 = ?"_s << 1;
    // The loan query's lists by the two-valued flag read the table: an
    // index on it cost every loan and return more than it saved them.
}

void TestFindBook::queriesUseAnIndex()
{
    QFETCH(QString, sql);
    QFETCH(int, binds);
    TestLibrary lib;
    QVariantList values;
    // The placeholders need some value to be bound, but the statement is only planned and not run,
    // so any text will do.
    for (int i = 0; i < binds; ++i) values << u"x"_s;
    // The data layer reads "select rowid, * …"; the plan is the same.
    Statement st(lib.conn(), u"explain query plan "_s + sql, values);
    QStringList plan;
    while (st.step()) plan << st.value(3).toString();
    // SQLite puts the description of a plan step in column 3, such as "SEARCH t USING INDEX i
    // (c=?)". Both parts are tested because a SCAN, which walks every row, can also name an index.
    // The start is checked for the first step only.
    const QString text = plan.join(u"; "_s);
    QVERIFY2(text.startsWith(u"SEARCH"_s) && text.contains(u" USING "_s), qPrintable(text));
}

QTEST_MAIN(TestFindBook)
#include "test_findbook.moc"
