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

namespace {
const QString kTitle = u"[图书管理系统]"_qs;

// Picks an item the way a keyboard user does (arrow keys on the list).
void pick(QComboBox* c, int index)
{
    while (c->currentIndex() < index) QTest::keyClick(c, Qt::Key_Down);
    while (c->currentIndex() > index) QTest::keyClick(c, Qt::Key_Up);
}

// Types any text, as a keyboard or an input method delivers it.
void typeText(QWidget* w, const QString& text)
{
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, text, Qt::NoModifier);
}

void type(QComboBox* c, const QString& text)
{
    c->lineEdit()->clear();
    typeText(c->lineEdit(), text);
}

QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// The borrow screen for a book, as the book search hands it over.
Screen* openBorrow(const QString& bookNo)
{
    Module1::borrow_book_no = bookNo;
    return screens::open(u"frmborrowbook"_qs);
}

QString today(int plusDays = 0) { return values::formatDate(QDate::currentDate().addDays(plusDays)); }

// What a refusal must leave alone: loans, flags and counts.
QString facts(TestLibrary& lib)
{
    return lib.dump(u"select * from 借阅信息"_qs) + u"/"_qs + lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息"_qs) +
           u"/"_qs + lib.dump(u"select 读者编号, 已借数量 from 读者信息"_qs);
}
} // namespace

class TestLending : public QObject {
    Q_OBJECT
private slots:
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
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"B1"_qs, u"三国演义"_qs, u"文学"_qs, u"罗贯中"_qs, u"人民文学"_qs);
    lib.addBook(u"B2"_qs, u"红楼梦"_qs, u"文学"_qs, u"曹雪芹"_qs, u"人民文学"_qs);
    lib.addReaderCategory(u"学生"_qs, 2, 4);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    auto* main = new Form1;
    main->show();

    main->findChild<QAction*>(u"add_lend_book"_qs)->trigger();
    Screen* find = screens::find(u"frmfindbook"_qs);
    QVERIFY(find);
    child<QCheckBox>(find, "Check1")->setChecked(true);
    typeText(child<QLineEdit>(find, "Text1"), u"三国演义"_qs);
    child<QPushButton>(find, "Command1")->click();
    QCOMPARE(child<RecordGrid>(find, "DataGrid1")->model()->rowCount(), 1);
    QCOMPARE(Module1::borrow_book_no, u"B1"_qs);
    child<QPushButton>(find, "Command3")->click();

    Screen* borrow = screens::find(u"frmborrowbook"_qs);
    QVERIFY(borrow);
    QCOMPARE(borrow->windowTitle(), u"借书"_qs);
    QCOMPARE(child<QLabel>(borrow, "Label8")->text(), u"B1"_qs);
    QCOMPARE(child<QLabel>(borrow, "Label9")->text(), u"三国演义"_qs);
    QCOMPARE(child<QLabel>(borrow, "Label11")->text(), u"罗贯中"_qs);
    QCOMPARE(child<QLabel>(borrow, "Label13")->text(), u"2001-01-01"_qs);
    auto* combo1 = child<QComboBox>(borrow, "Combo1");
    auto* combo2 = child<QComboBox>(borrow, "Combo2");
    // The prompts are in the edit fields, not in the lists.
    QCOMPARE(combo1->currentText(), u"选择编号"_qs);
    QCOMPARE(combo2->currentText(), u"选择姓名"_qs);
    QCOMPARE(items(combo1), QStringList{u"R1"_qs});
    pick(combo1, 0);
    QCOMPARE(combo2->currentText(), u"张三"_qs);
    child<QPushButton>(borrow, "Command1")->click();

    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 本书借阅成功！"_qs});
    QTRY_VERIFY(!screens::find(u"frmborrowbook"_qs));
    QCOMPARE(lib.dump(u"select 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期 from 借阅信息"_qs),
             u"R1|张三|B1|三国演义|"_qs + today() + u"|"_qs + today(28));
    QCOMPARE(lib.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B1'"_qs).toString(), u"是"_qs);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息 where 读者编号 = 'R1'"_qs).toInt(), 1);

    // The search grid still shows the book on the shelf; the database says otherwise.
    rec.clear();
    child<QPushButton>(find, "Command3")->click();
    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 此书已被借出！"_qs});
    QVERIFY(!screens::find(u"frmborrowbook"_qs));

    // The loan query lists it as lent.
    main->findChild<QAction*>(u"find_lend_book"_qs)->trigger();
    Screen* query = screens::find(u"frmfindborrowinfo"_qs);
    QVERIFY(query);
    const auto listed = [&](const char* option) {
        child<QRadioButton>(query, option)->click();
        child<QPushButton>(query, "Command1")->click();
        const auto& rs = child<RecordGrid>(query, "DataGrid1")->dataSource();
        QStringList nos;
        for (int r = 0; r < rs->rowCount(); ++r) nos << rs->textAt(r, 0);
        return nos;
    };
    QCOMPARE(listed("Option1"), QStringList{u"B1"_qs});
    QCOMPARE(listed("Option2"), QStringList{u"B2"_qs});

    // Returned by reader name, it is back on the shelf.
    rec.clear();
    main->findChild<QAction*>(u"add_back_book"_qs)->trigger();
    Screen* back = screens::find(u"frmbackbookinfo"_qs);
    QVERIFY(back);
    pick(child<QComboBox>(back, "Combo1"), 0);
    child<QPushButton>(back, "Command1")->click();
    child<QPushButton>(back, "Command3")->click();
    QCOMPARE(boxes(rec), (QStringList{u"Q 确定要还这本书吗？"_qs, u"W 成功删除！"_qs}));
    QCOMPARE(listed("Option1"), QStringList{});
    QCOMPARE(listed("Option2"), (QStringList{u"B1"_qs, u"B2"_qs}));
    QCOMPARE(lib.count(u"借阅信息"_qs), 0);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息"_qs).toInt(), 0);
}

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
    QTest::newRow("quota 0") << 0 << 0 << 2 << false;
    // Stored by another tool: a count below 0 is read as 0, never as room.
    QTest::newRow("held below 0") << 1 << -5 << 2 << true;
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
    lib.addBook(u"B1"_qs, u"书一"_qs);
    lib.addBook(u"B2"_qs, u"书二"_qs);
    lib.addReaderCategory(u"学生"_qs, quota, weeks);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs, held);
    const QString before = facts(lib);

    Screen* s = openBorrow(u"B1"_qs);
    QVERIFY(s);
    pick(child<QComboBox>(s, "Combo1"), 0);
    child<QPushButton>(s, "Command1")->click();
    if (!lent) {
        QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 该读者借书数额已满！"_qs});
        QCOMPARE(facts(lib), before);
        QVERIFY(screens::find(u"frmborrowbook"_qs)); // stays open
        return;
    }
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_qs);
    QCOMPARE(lib.dump(u"select 借书日期, 应还日期 from 借阅信息"_qs), today() + u"|"_qs + today(7 * std::max(weeks, 0)));
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息"_qs).toInt(), std::max(held, 0) + 1);

    // Now at the quota: the next book is refused.
    QTRY_VERIFY(!screens::find(u"frmborrowbook"_qs));
    rec.clear();
    s = openBorrow(u"B2"_qs);
    pick(child<QComboBox>(s, "Combo1"), 0);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.lastText(), u"该读者借书数额已满！"_qs);
    QCOMPARE(lib.count(u"借阅信息"_qs), 1);
}

void TestLending::refusalsWriteNothing_data()
{
    QTest::addColumn<QString>("typed");  // typed into Combo1; empty: the first item is picked
    QTest::addColumn<QString>("change"); // made in the file while the screen is open
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("focusCombo1");

    const QString noReader = u"没有这个读者编号的读者，请从列表中选择读者！"_qs;
    QTest::newRow("prompt left") << u"选择编号"_qs << QString() << noReader << true;
    QTest::newRow("typed number of nobody") << u"R9"_qs << QString() << noReader << true;
    QTest::newRow("number with a space") << u"R1 "_qs << QString() << noReader << true;
    QTest::newRow("SQL-looking number") << u"' or '1'='1"_qs << QString() << noReader << true;
    QTest::newRow("reader deleted meanwhile")
        << QString() << u"delete from 读者信息 where 读者编号 = 'R1'"_qs << noReader << true;
    QTest::newRow("category missing") << QString() << u"delete from 读者类别"_qs
                                      << u"该读者的读者类别不存在，无法借书！"_qs << true;
    QTest::newRow("book deleted meanwhile")
        << QString() << u"delete from 书籍信息 where 书籍编号 = 'B1'"_qs << u"此书已不存在，无法借阅！"_qs << false;
    QTest::newRow("book lent meanwhile")
        << QString() << u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B1'"_qs << u"此书已被借出！"_qs << false;
    QTest::newRow("overdue, and the library forbids it")
        << QString()
        << u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values ('R1', '张三', 'B9', '旧书', '2020-01-01', '2020-01-15');"
           "insert into 系统设置 (名称, 值) values ('逾期时禁止借书', '是')"_qs
        << u"该读者有逾期未还的图书，请先还书！（有 1 本逾期）"_qs << true;
    QTest::newRow("kept for another reader's hold")
        << QString()
        << u"insert into 预约 (书目编号, 读者编号, 预约日期, 状态, 书籍编号, 保留至, 经办) select 书目编号, 'R2', "
           "'2027-01-04 08:00:00', '到书', 'B1', '2099-01-01', 'lib' from 书目复本 where 书籍编号 = 'B1'"_qs
        << u"该书已为 R2 李四 预约保留"_qs << false;
}

void TestLending::refusalsWriteNothing()
{
    QFETCH(QString, typed);
    QFETCH(QString, change);
    QFETCH(QString, message);
    QFETCH(bool, focusCombo1);
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_qs, u"书一"_qs);
    lib.addReaderCategory(u"学生"_qs, 5, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    lib.addReader(u"R2"_qs, u"李四"_qs, u"学生"_qs);

    Screen* s = openBorrow(u"B1"_qs);
    QVERIFY(s);
    auto* combo1 = child<QComboBox>(s, "Combo1");
    if (typed.isEmpty()) pick(combo1, 0);
    else if (typed != u"选择编号"_qs) type(combo1, typed);
    for (const QString& sql : change.split(u';', Qt::SkipEmptyParts)) lib.exec(sql);
    const QString before = facts(lib);
    child<QPushButton>(s, "Command1")->click();

    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" "_qs + message});
    QCOMPARE(facts(lib), before);
    QVERIFY(screens::find(u"frmborrowbook"_qs));
    if (focusCombo1) QVERIFY(s->focusWidget() == combo1 || s->focusWidget() == combo1->lineEdit());
}

void TestLending::noReaders()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_qs, u"书一"_qs);
    Screen* s = openBorrow(u"B1"_qs);
    QVERIFY(s); // open, with the book shown
    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 请先登记读者！"_qs});
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"书一"_qs);
    QCOMPARE(child<QComboBox>(s, "Combo1")->count(), 0);
    QCOMPARE(child<QComboBox>(s, "Combo2")->count(), 0);
    QCOMPARE(child<QComboBox>(s, "Combo1")->currentText(), u"选择编号"_qs);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(lib.count(u"借阅信息"_qs), 0);
    QCOMPARE(lib.scalar(u"select 是否被借出 from 书籍信息"_qs).toString(), u"否"_qs);
}

// Position k of both lists is one reader; picking moves the partner,
// typing does not; the loan names the reader of the number.
void TestLending::listPairing()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_qs, u"书一"_qs);
    lib.addReaderCategory(u"学生"_qs, 5, 1);
    lib.addReader(u"R1"_qs, u"王五"_qs, u"学生"_qs);
    lib.addReader(u"R2"_qs, u"王五"_qs, u"学生"_qs);
    lib.addReader(u"R3"_qs, u"李四"_qs, u"学生"_qs);

    Screen* s = openBorrow(u"B1"_qs);
    auto* combo1 = child<QComboBox>(s, "Combo1");
    auto* combo2 = child<QComboBox>(s, "Combo2");
    QCOMPARE(items(combo1), (QStringList{u"R1"_qs, u"R2"_qs, u"R3"_qs}));
    QCOMPARE(items(combo2), (QStringList{u"王五"_qs, u"王五"_qs, u"李四"_qs}));

    pick(combo2, 1); // the second 王五
    QCOMPARE(combo1->currentText(), u"R2"_qs);
    pick(combo1, 2);
    QCOMPARE(combo2->currentText(), u"李四"_qs);
    pick(combo2, 0);
    QCOMPARE(combo1->currentText(), u"R1"_qs);

    // A number typed by hand, even one that is an item, leaves the name list alone.
    type(combo1, u"R3"_qs);
    QTest::keyClick(combo1->lineEdit(), Qt::Key_Tab);
    emit combo1->lineEdit()->editingFinished();
    QCOMPARE(combo2->currentText(), u"王五"_qs);

    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.lastText(), u"本书借阅成功！"_qs);
    // The name comes from R3's own row, not from the list beside it.
    QCOMPARE(lib.dump(u"select 读者编号, 读者姓名 from 借阅信息"_qs), u"R3|李四"_qs);
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息"_qs), u"R1|0\nR2|0\nR3|1"_qs);
}

// A failure in the last of the three writes takes the first two back.
void TestLending::failureRollsBack()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBook(u"B1"_qs, u"书一"_qs);
    lib.addReaderCategory(u"学生"_qs, 5, 1);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    // The last write of the loan fails.
    if (lib.onServer())
        lib.exec(u"alter table 读者信息 add constraint refuse check (已借数量 < 1) not valid"_qs);
    else
        lib.exec(u"create temp trigger refuse before update of 已借数量 on 读者信息 "
                 "begin select raise(abort, 'refused'); end"_qs);
    const QString before = facts(lib);

    Screen* s = openBorrow(u"B1"_qs);
    pick(child<QComboBox>(s, "Combo1"), 0);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QCOMPARE(rec.messages[0].title, u"图书管理系统"_qs);
    QVERIFY(!rec.messages[0].text.isEmpty());
    QCOMPARE(facts(lib), before);
    QVERIFY(screens::find(u"frmborrowbook"_qs));
}

void TestLending::bookGoneWhenOpening()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addReaderCategory(u"学生"_qs, 5, 1);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    QVERIFY(!openBorrow(u"B404"_qs));
    QCOMPARE(boxes(rec), QStringList{u"W"_qs + kTitle + u" 此书已不存在，无法借阅！"_qs});
    QVERIFY(!screens::find(u"frmborrowbook"_qs));
}

QTEST_MAIN(TestLending)
#include "test_lending.moc"
