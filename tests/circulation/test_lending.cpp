// Lending: from the menu to the three facts, the quota, the refusals that
// write nothing, the reader lists and the one transaction.
#include "controls.h"
#include "all_screens.h"
#include "form1.h"
#include "module1.h"
#include "recordgrid.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"
#include "values.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Title shown by the screens' own boxes. boxes() renders a recorded box as its kind letter, the
// title, a space and the text, so expected strings read "W" + kTitle + " " + message; a box
// without a title leaves just "W " or "Q " in front.
const QString kTitle = u"[图书管理系统]"_s;

// Picks an item the way a keyboard user does (arrow keys on the list).
void pick(QComboBox* c, int index)
{
    while (c->currentIndex() < index) QTest::keyClick(c, Qt::Key_Down);
    while (c->currentIndex() > index) QTest::keyClick(c, Qt::Key_Up);
}

// Types any text, as a keyboard or an input method delivers it.
void typeText(QWidget* w, const QString& text)
{
    // One press event carries the whole string as its text, and the line edit inserts that text,
    // so Chinese characters need no key code of their own.
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, text, Qt::NoModifier);
}

void type(QComboBox* c, const QString& text)
{
    // The field may hold a prompt or a picked item; without clearing it, the typed text would be
    // added to that instead of replacing it.
    c->lineEdit()->clear();
    typeText(c->lineEdit(), text);
}

// Reads the list entries only, never the edit field, which is how a prompt standing in the field
// is told apart from a real item.
QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// The borrow screen for a book, as the book search hands it over.
Screen* openBorrow(const QString& bookNo)
{
    // The book number travels through this global, so it must be set before the screen opens. The
    // result is null when the screen refuses to open, as for a book that no longer exists.
    Module1::borrow_book_no = bookNo;
    return screens::open(u"frmborrowbook"_s);
}

QString today(int plusDays = 0) { return values::formatDate(QDate::currentDate().addDays(plusDays)); }

// What a refusal must leave alone: loans, flags and counts.
QString facts(TestLibrary& lib)
{
    // Three dumps joined into one string, so a single comparison before and after a click covers
    // the loan rows, the lent flags and the readers' counts together.
    return lib.dump(u"select * from 借阅信息"_s) + u"/"_s + lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息"_s) +
           u"/"_s + lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s);
}
} // namespace

// Each test builds its own library and message recorder, drives the real screens by key and click,
// and then checks both the recorded boxes and the database. Widgets are looked up by object name,
// so renaming one in a screen breaks the lookups here.
class TestLending : public QObject {
    Q_OBJECT
private slots:
    // Screens are opened and found by name, so they must be registered first; Qt Test runs
    // initTestCase once, before the first test.
    void initTestCase() { register_all_screens(); }
    void fromTheMenuAndBack();
    void quota_data();
    void quota();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void noReaders();
    void listPairing();
    void failureRollsBack();
    void bookGoneWhenOpening();
};

// One lending from the menu alone, then the loan query and the return.
void TestLending::fromTheMenuAndBack()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"三国演义"_s, u"文学"_s, u"罗贯中"_s, u"人民文学"_s);
    lib.addBook(u"B2"_s, u"红楼梦"_s, u"文学"_s, u"曹雪芹"_s, u"人民文学"_s);
    // Quota 2, period 4 weeks: the loan below falls due 4 * 7 = 28 days from today.
    lib.addReaderCategory(u"学生"_s, 2, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    auto* main = new Form1;
    main->show();

    main->findChild<QAction*>(u"add_lend_book"_s)->trigger();
    Screen* find = screens::find(u"frmfindbook"_s);
    QVERIFY(find);
    child<QCheckBox>(find, "Check1")->setChecked(true);
    typeText(child<QLineEdit>(find, "Text1"), u"三国演义"_s);
    child<QPushButton>(find, "Command1")->click();
    QCOMPARE(child<RecordGrid>(find, "DataGrid1")->model()->rowCount(), 1);
    // The search alone has already put the found book's number in the global; no row is clicked
    // before the borrow button is pressed.
    QCOMPARE(Module1::borrow_book_no, u"B1"_s);
    child<QPushButton>(find, "Command3")->click();

    Screen* borrow = screens::find(u"frmborrowbook"_s);
    QVERIFY(borrow);
    QCOMPARE(borrow->windowTitle(), u"借书"_s);
    QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B1"_s);
    QCOMPARE(child<QLabel>(borrow, "Label9")->text(), u"三国演义"_s);
    QCOMPARE(child<QLabel>(borrow, "Label11")->text(), u"罗贯中"_s);
    QCOMPARE(child<QLabel>(borrow, "Label13")->text(), u"2001-01-01"_s);
    auto* combo1 = child<QComboBox>(borrow, "Combo1");
    auto* combo2 = child<QComboBox>(borrow, "Combo2");
    // The prompts are in the edit fields, not in the lists.
    QCOMPARE(combo1->currentText(), u"选择编号"_s);
    QCOMPARE(combo2->currentText(), u"选择姓名"_s);
    QCOMPARE(items(combo1), QStringList{u"R1"_s});
    // With the prompt showing, no item is current (index -1), so pick sends one Down key. That
    // real selection change is what fills in the name beside it.
    pick(combo1, 0);
    QCOMPARE(combo2->currentText(), u"张三"_s);
    child<QPushButton>(borrow, "Command1")->click();

    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 本书借阅成功！"_s});
    // The screen may go only once the event loop runs again, so its disappearance is waited for,
    // not checked at once.
    QTRY_VERIFY(!screens::find(u"frmborrowbook"_s));
    QCOMPARE(lib.dump(u"select 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期 from 借阅信息"_s),
             u"R1|张三|B1|三国演义|"_s + today() + u"|"_s + today(28));
    QCOMPARE(lib.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B1'"_s).toString(), u"是"_s);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息 where 读者编号 = 'R1'"_s).toInt(), 1);

    // The search grid still shows the book on the shelf; the database says otherwise.
    rec.clear();
    child<QPushButton>(find, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 此书已被借出！"_s});
    QVERIFY(!screens::find(u"frmborrowbook"_s));

    // The loan query lists it as lent.
    main->findChild<QAction*>(u"find_lend_book"_s)->trigger();
    Screen* query = screens::find(u"frmfindborrowinfo"_s);
    QVERIFY(query);
    // Runs the loan query afresh for one option and returns the first column, the book numbers.
    // Option1 lists books that are lent, Option2 those on the shelf; calling it again after the
    // return shows the new state.
    const auto listed = [&](const char* option) {
        child<QRadioButton>(query, option)->click();
        child<QPushButton>(query, "Command1")->click();
        const auto& rs = child<RecordGrid>(query, "DataGrid1")->dataSource();
        QStringList nos;
        for (int r = 0; r < rs->rowCount(); ++r) nos << rs->textAt(r, 0);
        return nos;
    };
    QCOMPARE(listed("Option1"), QStringList{u"B1"_s});
    QCOMPARE(listed("Option2"), QStringList{u"B2"_s});

    // Returned by reader name, it is back on the shelf.
    rec.clear();
    main->findChild<QAction*>(u"add_back_book"_s)->trigger();
    Screen* back = screens::find(u"frmbackbookinfo"_s);
    QVERIFY(back);
    pick(child<QComboBox>(back, "Combo1"), 0);
    child<QPushButton>(back, "Command1")->click();
    child<QPushButton>(back, "Command3")->click();
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(boxes(rec), (QStringList{u"Q 确定要还这本书吗？"_s, u"W 成功删除！"_s}));
    QCOMPARE(listed("Option1"), QStringList{});
    QCOMPARE(listed("Option2"), (QStringList{u"B1"_s, u"B2"_s}));
    QCOMPARE(lib.count(u"借阅信息"_s), 0);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息"_s).toInt(), 0);
}

// Rows that lend must have max(held, 0) + 1 equal to quota, because quota() then tries a second
// book and expects a refusal. For example, quota 3 with 2 held lends once, reaches 3 and is full.
void TestLending::quota_data()
{
    QTest::addColumn<int>("quota");
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("weeks");
    QTest::addColumn<bool>("lent");
    QTest::newRow("one below") << 3 << 2 << 2 << true;
    QTest::newRow("nothing held") << 1 << 0 << 0 << true; // due today
    QTest::newRow("at the quota") << 3 << 3 << 2 << false;
    QTest::newRow("above it") << 1 << 5 << 2 << false;
    // Nothing is held, yet 0 is not below 0, so a quota of 0 lends nothing.
    QTest::newRow("quota 0") << 0 << 0 << 2 << false;
    // Stored by another tool: a count below 0 is read as 0, never as room.
    QTest::newRow("held below 0") << 1 << -5 << 2 << true;
    // Read as 0 weeks, so the loan is due today and not 21 days ago.
    QTest::newRow("period below 0") << 1 << 0 << -3 << true; // due today
}

void TestLending::quota()
{
    QFETCH(int, quota);
    QFETCH(int, held);
    QFETCH(int, weeks);
    QFETCH(bool, lent);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_s, u"书一"_s);
    lib.addBook(u"B2"_s, u"书二"_s);
    lib.addReaderCategory(u"学生"_s, quota, weeks);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s, held);
    const QString before = facts(lib);

    Screen* s = openBorrow(u"B1"_s);
    QVERIFY(s);
    pick(child<QComboBox>(s, "Combo1"), 0);
    child<QPushButton>(s, "Command1")->click();
    if (!lent) {
        QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 该读者借书数额已满！"_s});
        QCOMPARE(facts(lib), before);
        QVERIFY(screens::find(u"frmborrowbook"_s)); // stays open
        return;
    }
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_s);
    // 2 weeks give 14 days; -3 weeks are raised to 0 and give today.
    QCOMPARE(lib.dump(u"select 借书日期, 应还日期 from 借阅信息"_s), today() + u"|"_s + today(7 * std::max(weeks, 0)));
    // A stored -5 counts as 0 and becomes 1, not -4, which would leave room for more loans than
    // the quota allows.
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息"_s).toInt(), std::max(held, 0) + 1);

    // Now at the quota: the next book is refused.
    QTRY_VERIFY(!screens::find(u"frmborrowbook"_s));
    // The first screen is gone by now, so the next open builds a new one for B2; the old pointer
    // must not be used again.
    rec.clear();
    s = openBorrow(u"B2"_s);
    pick(child<QComboBox>(s, "Combo1"), 0);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.lastText(), u"该读者借书数额已满！"_s);
    QCOMPARE(lib.count(u"借阅信息"_s), 1);
}

// focusCombo1 is true where the refusal concerns the reader, so that another can be chosen at
// once. Where the book is the obstacle it is false and the focus is not checked.
void TestLending::refusalsWriteNothing_data()
{
    QTest::addColumn<QString>("typed");  // typed into Combo1; empty: the first item is picked
    QTest::addColumn<QString>("change"); // made in the file while the screen is open
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusCombo1");

    const QString noReader = u"没有这个读者编号的读者，请从列表中选择读者！"_s;
    QTest::newRow("prompt left") << u"选择编号"_s << QString() << noReader << true;
    QTest::newRow("typed number of nobody") << u"R9"_s << QString() << noReader << true;
    // R1 exists, but the trailing space is not trimmed, so the number matches nobody.
    QTest::newRow("number with a space") << u"R1 "_s << QString() << noReader << true;
    QTest::newRow("SQL-looking number") << u"' or '1'='1"_s << QString() << noReader << true;
    // The picked number is still in the open list; the refusal shows that the reader is looked up
    // again at the click.
    QTest::newRow("reader deleted meanwhile")
        << QString() << u"delete from 读者信息 where 读者编号 = 'R1'"_s << noReader << true;
    QTest::newRow("category missing") << QString() << u"delete from 读者类别"_s
                                      << u"该读者的读者类别不存在，无法借书！"_s << true;
    QTest::newRow("book deleted meanwhile")
        << QString() << u"delete from 书籍信息 where 书籍编号 = 'B1'"_s << u"此书已不存在，无法借阅！"_s << false;
    QTest::newRow("book lent meanwhile")
        << QString() << u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B1'"_s << u"此书已被借出！"_s << false;
    // Two statements, separated by the semicolon the test splits on: a loan of another book long
    // past its due date, and the setting that makes such a loan block new ones.
    QTest::newRow("overdue, and the library forbids it")
        << QString()
        << u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values ('R1', '张三', 'B9', '旧书', '2020-01-01', '2020-01-15');"
           "insert into 系统设置 (名称, 值) values ('逾期时禁止借书', '是')"_s
        << u"该读者有逾期未还的图书，请先还书！（有 1 本逾期）"_s << true;
    // B1 is on the shelf but kept for R2, while R1 is the reader picked. The title number is
    // looked up from the copy, and the date in 2099 keeps the hold from running out.
    QTest::newRow("kept for another reader's hold")
        << QString()
        << u"insert into 预约 (书目编号, 读者编号, 预约日期, 状态, 书籍编号, 保留至, 经办) select 书目编号, 'R2', "
           "'2027-01-04 08:00:00', '到书', 'B1', '2099-01-01', 'lib' from 书目复本 where 书籍编号 = 'B1'"_s
        << u"该书已为 R2 李四 预约保留"_s << false;
}

void TestLending::refusalsWriteNothing()
{
    QFETCH(QString, typed);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, focusCombo1);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_s, u"书一"_s);
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);

    // The order matters: the screen opens and the reader is chosen before the data changes, so the
    // refusal must come from the database at the click, not from what the screen loaded.
    Screen* s = openBorrow(u"B1"_s);
    QVERIFY(s);
    auto* combo1 = child<QComboBox>(s, "Combo1");
    if (typed.isEmpty()) pick(combo1, 0);
    else if (typed != u"选择编号"_s) type(combo1, typed);
    // SkipEmptyParts makes an empty change run nothing; otherwise the split would yield one empty
    // statement.
    for (const QString& sql : change.split(u';', Qt::SkipEmptyParts)) lib.exec(sql);
    // Taken after the change, so that only what the click writes could make a difference.
    const QString before = facts(lib);
    child<QPushButton>(s, "Command1")->click();

    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" "_s + message});
    QCOMPARE(facts(lib), before);
    QVERIFY(screens::find(u"frmborrowbook"_s));
    // An editable combo box may hand the focus to its line edit, so either widget counts.
    if (focusCombo1) QVERIFY(s->focusWidget() == combo1 || s->focusWidget() == combo1->lineEdit());
}

void TestLending::noReaders()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_s, u"书一"_s);
    Screen* s = openBorrow(u"B1"_s);
    QVERIFY(s); // open, with the book shown
    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 请先登记读者！"_s});
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"书一"_s);
    QCOMPARE(child<QComboBox>(s, "Combo1")->count(), 0);
    QCOMPARE(child<QComboBox>(s, "Combo2")->count(), 0);
    QCOMPARE(child<QComboBox>(s, "Combo1")->currentText(), u"选择编号"_s);
    // With no reader to choose, the button must still leave the loan table and the book's flag
    // untouched.
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(lib.count(u"借阅信息"_s), 0);
    QCOMPARE(lib.scalar(u"select 是否被借出 from 书籍信息"_s).toString(), u"否"_s);
}

// Position k of both lists is one reader; picking moves the partner,
// typing does not; the loan names the reader of the number.
void TestLending::listPairing()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_s, u"书一"_s);
    lib.addReaderCategory(u"学生"_s, 5, 1);
    // R1 and R2 share a name on purpose: only the position in the list can tell them apart.
    lib.addReader(u"R1"_s, u"王五"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"王五"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u"李四"_s, u"学生"_s);

    Screen* s = openBorrow(u"B1"_s);
    auto* combo1 = child<QComboBox>(s, "Combo1");
    auto* combo2 = child<QComboBox>(s, "Combo2");
    QCOMPARE(items(combo1), (QStringList{u"R1"_s, u"R2"_s, u"R3"_s}));
    QCOMPARE(items(combo2), (QStringList{u"王五"_s, u"王五"_s, u"李四"_s}));

    pick(combo2, 1); // the second 王五
    QCOMPARE(combo1->currentText(), u"R2"_s);
    pick(combo1, 2);
    QCOMPARE(combo2->currentText(), u"李四"_s);
    // Two Up keys from index 2, which the name list reached by following the number list, pass the
    // other 王五 and end at R1.
    pick(combo2, 0);
    QCOMPARE(combo1->currentText(), u"R1"_s);

    // A number typed by hand, even one that is an item, leaves the name list alone.
    type(combo1, u"R3"_s);
    QTest::keyClick(combo1->lineEdit(), Qt::Key_Tab);
    // Emitted by hand so that the end of typing is signalled whatever the Tab key did with the
    // focus.
    emit combo1->lineEdit()->editingFinished();
    QCOMPARE(combo2->currentText(), u"王五"_s);

    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_s);
    // The name comes from R3's own row, not from the list beside it.
    QCOMPARE(lib.dump(u"select 读者编号, 读者姓名 from 借阅信息"_s), u"R3|李四"_s);
    // Only R3's count rises; R1, whose name still stood in the other list, gets nothing.
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s), u"R1|0\nR2|0\nR3|1"_s);
}

// A failure in the last of the three writes takes the first two back.
void TestLending::failureRollsBack()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_s, u"书一"_s);
    lib.addReaderCategory(u"学生"_s, 5, 1);
    // R1 starts at 0, which the server constraint below accepts; the loan would raise it to 1,
    // which it refuses. On SQLite the trigger refuses any update of that column.
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // The last write of the loan fails.
    if (lib.onServer())
        lib.exec(u"alter table 读者信息 add constraint refuse check (已借数量 < 1) not valid"_s);
    else
        lib.exec(u"create temp trigger refuse before update of 已借数量 on 读者信息 "
                 "begin select raise(abort, 'refused'); end"_s);
    const QString before = facts(lib);

    Screen* s = openBorrow(u"B1"_s);
    pick(child<QComboBox>(s, "Combo1"), 0);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.count(), 1);
    // A database error comes as a plain box with the title without brackets, unlike the refusals.
    // Its text is only checked for not being empty, since the two databases word it differently.
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QCOMPARE(rec.messages[0].title, u"图书管理系统"_s);
    QVERIFY(!rec.messages[0].text.isEmpty());
    // The SQLite abort undoes only its own statement, so the loan row and the lent flag disappear
    // only if lending rolls the whole transaction back.
    QCOMPARE(facts(lib), before);
    QVERIFY(screens::find(u"frmborrowbook"_s));
}

void TestLending::bookGoneWhenOpening()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_s, 5, 1);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // A reader is registered, so the single message can only be about the missing book.
    QVERIFY(!openBorrow(u"B404"_s));
    QCOMPARE(boxes(rec), QStringList{u"W"_s + kTitle + u" 此书已不存在，无法借阅！"_s});
    QVERIFY(!screens::find(u"frmborrowbook"_s));
}

// QTEST_MAIN sets up a QApplication, which the widgets in these tests need.
QTEST_MAIN(TestLending)
#include "test_lending.moc"
