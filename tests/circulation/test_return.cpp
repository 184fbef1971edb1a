// Returning: the loan of the grid's current row is taken back with its
// flag and count, the grid is queried again, and failures write nothing.
#include "controls.h"
#include "all_screens.h"
#include "lending.h"
#include "recordgrid.h"
#include "screen.h"
#include "screens.h"
#include "holds.h"
#include "testlibrary.h"
#include "values.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kTitle = u"[图书管理系统]"_s;

// Moves by key presses because they make the combo box emit activated as a user's choice does,
// while setCurrentIndex would emit only the change signals. The index must exist in the list:
// beyond the last row the first loop would never end.
void pick(QComboBox* c, int index)
{
    while (c->currentIndex() < index) QTest::keyClick(c, Qt::Key_Down);
    while (c->currentIndex() > index) QTest::keyClick(c, Qt::Key_Up);
}

QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// The grid's rows as "reader number:book number".
QStringList shown(Screen* s)
{
    // Without a data source the list is empty, just as after a query that found nothing.
    const auto& rs = child<RecordGrid>(s, "DataGrid1")->dataSource();
    QStringList out;
    if (rs)
        for (int r = 0; r < rs->rowCount(); ++r) out << rs->textAt(r, 1) + u":"_s + rs->textAt(r, 3);
    return out;
}

// Sets the grid's current index, from which Command3 takes the loan to return. Only the row counts
// for the tests, not the column.
void selectRow(Screen* s, int row)
{
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    grid->setCurrentIndex(grid->model()->index(row, 2));
}

// Joins the three things a return changes: the loan rows, the books' flags and the readers'
// counts. Comparing this text before and after shows whether anything at all was written.
QString facts(TestLibrary& lib)
{
    return lib.dump(u"select 借阅编号, 读者编号, 书籍编号 from 借阅信息"_s) + u"/"_s +
           lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息"_s) + u"/"_s +
           lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s);
}

// Two readers named 张三 (R1 with B1 and B4, R2 with B2) and 李四 (R3 with B3).
void fill(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u"李四"_s, u"学生"_s);
    for (const QString& b : {u"B1"_s, u"B2"_s, u"B3"_s, u"B4"_s}) lib.addBook(b, u"书"_s + b);
    const QDate d = QDate::currentDate();
    // The order fixes the order of the loan rows that the tests expect. The counts become 2 for
    // R1, 1 for R2 and 1 for R3.
    const std::pair<QString, QString> loans[] = {
        {u"B1"_s, u"R1"_s}, {u"B2"_s, u"R2"_s}, {u"B3"_s, u"R3"_s}, {u"B4"_s, u"R1"_s}};
    // A refused loan ends the program at once, since every later expectation rests on these four
    // loans. A QVERIFY here would only leave the helper and let the test run on.
    for (const auto& [book, reader] : loans)
        if (lending::lend(lib.conn(), book, reader, d).outcome != lending::LendOutcome::Lent) qFatal("fixture loan refused");
}
} // namespace

class TestReturn : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void byReaderName_data();
    void byReaderName();
    void byBookNumber();
    void missingRowsDoNotBlock_data();
    void missingRowsDoNotBlock();
    void failuresWriteNothing_data();
    void failuresWriteNothing();
    void exactlyTheCurrentLoan();
    void dueDateInSight();
    void copyKeptForAHold();
};

void TestReturn::byReaderName_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestReturn::byReaderName()
{
    QFETCH(bool, yes);
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    QVERIFY(s);
    auto* combo1 = child<QComboBox>(s, "Combo1");
    auto* combo2 = child<QComboBox>(s, "Combo2");
    QCOMPARE(combo1->currentText(), u"选择读者编号"_s);
    QCOMPARE(combo2->currentText(), u"选择读者姓名"_s);
    QCOMPARE(child<QComboBox>(s, "Combo4")->currentText(), u"选择图书姓名"_s);
    QCOMPARE(items(combo1), (QStringList{u"R1"_s, u"R2"_s, u"R3"_s}));
    QCOMPARE(items(child<QComboBox>(s, "Combo3")), (QStringList{u"B1"_s, u"B2"_s, u"B3"_s, u"B4"_s}));

    // Choosing a reader number also sets the name list, so the two stay in step. The query goes by
    // the name, though, and therefore finds R1's loans as well.
    pick(combo1, 1); // R2: the name 张三, which R1 bears as well
    QCOMPARE(combo2->currentText(), u"张三"_s);
    // Enter in the name list runs its query and nothing else.
    QTest::keyClick(combo2->lineEdit(), Qt::Key_Return);
    // Each click on Command3 in these tests brings up at least one box, so a count of zero shows
    // that Enter did not press it.
    QCOMPARE(rec.count(), 0);
    QCOMPARE(shown(s), (QStringList{u"R1:B1"_s, u"R2:B2"_s, u"R1:B4"_s}));
    // Enter in the book list runs the book query alone, not the reader one too.
    auto* combo3 = child<QComboBox>(s, "Combo3");
    combo3->setEditText(u"B2"_s);
    // The second Enter is sent with the window active, as when a user types, so that default
    // buttons and shortcuts could take part if they were going to.
    QApplication::setActiveWindow(s);
    QTest::keyClick(combo3->lineEdit(), Qt::Key_Return);
    // Had the reader query run after the book query, the three loans of 张三 would be back in the
    // grid.
    QCOMPARE(shown(s), QStringList{u"R2:B2"_s});
    QTest::keyClick(combo2->lineEdit(), Qt::Key_Return); // back to the reader's loans
    QCOMPARE(shown(s), (QStringList{u"R1:B1"_s, u"R2:B2"_s, u"R1:B4"_s}));
    QVERIFY(!child<RecordGrid>(s, "DataGrid1")->allowDelete());

    // Row 1 is R2:B2. Choosing a row other than the first shows that the current row is returned
    // and not simply the top one.
    selectRow(s, 1);
    // Taken just before the click, so that the No case can prove that nothing was written.
    const QString before = facts(lib);
    rec.answers = {yes};
    child<QPushButton>(s, "Command3")->click();
    if (!yes) {
        QCOMPARE(boxes(rec), QStringList{u"Q 确定要还这本书吗？"_s});
        QCOMPARE(facts(lib), before);
        QCOMPARE(shown(s).size(), 3);
        return;
    }
    QCOMPARE(boxes(rec), (QStringList{u"Q 确定要还这本书吗？"_s, u"W 成功删除！"_s}));
    QCOMPARE(shown(s), (QStringList{u"R1:B1"_s, u"R1:B4"_s})); // queried again by the name
    // Only the loan of B2 is gone. R1 bears the same name, but keeps both loans and a count of 2,
    // while R2 goes from 1 to 0.
    QCOMPARE(lib.dump(u"select 读者编号, 书籍编号 from 借阅信息"_s), u"R1|B1\nR3|B3\nR1|B4"_s);
    QCOMPARE(lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息"_s), u"B1|是\nB2|否\nB3|是\nB4|是"_s);
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s), u"R1|2\nR2|0\nR3|1"_s);
    // Checked a second time because the grid has been given a new query result since the first
    // check.
    QVERIFY(!child<RecordGrid>(s, "DataGrid1")->allowDelete());
    // The lists are not refreshed while the screen stays open.
    QCOMPARE(items(child<QComboBox>(s, "Combo3")).size(), 4);
}

void TestReturn::byBookNumber()
{
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    auto* combo3 = child<QComboBox>(s, "Combo3");
    // The book titles and numbers are linked as the reader lists are: row 2 of the titles brings
    // B3 into Combo3.
    pick(child<QComboBox>(s, "Combo4"), 2);
    QCOMPARE(combo3->currentText(), u"B3"_s);
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(shown(s), QStringList{u"R3:B3"_s});
    // No row is selected and no answer is queued here. The single row found is already the current
    // one, and the recorder answers the question with yes.
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(rec.lastText(), u"成功删除！"_s);
    QVERIFY(shown(s).isEmpty()); // queried again by the book number
    QCOMPARE(lib.count(u"借阅信息"_s, u"书籍编号 = 'B3'"_s), 0);
    QCOMPARE(lib.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B3'"_s).toString(), u"否"_s);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息 where 读者编号 = 'R3'"_s).toInt(), 0);

    // A number typed by hand is queried as typed.
    combo3->lineEdit()->setText(u"B1 "_s);
    child<QPushButton>(s, "Command2")->click();
    QVERIFY(shown(s).isEmpty());
}

void TestReturn::missingRowsDoNotBlock_data()
{
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("books");
    QTest::addColumn<QString>("readers");
    QTest::addColumn<QStringList>("missed"); // the facts the closing box names
    const QString book = u"图书“B3”已不在书籍信息中，它的“是否被借出”未能改回“否”。"_s;
    const QString reader = u"读者“R3”已不在读者信息中，他的“已借数量”未能减少。"_s;
    // The plain case for comparison: returning B3 sets its flag to 否 and takes R3 from 1 to 0. The
    // other rows differ from it only by what was deleted.
    QTest::newRow("nothing missing") << QString() << u"B1|是\nB2|是\nB3|否\nB4|是"_s
                                     << u"R1|2\nR2|1\nR3|0"_s << QStringList();
    QTest::newRow("book row missing") << u"delete from 书籍信息 where 书籍编号 = 'B3'"_s
                                      << u"B1|是\nB2|是\nB4|是"_s << u"R1|2\nR2|1\nR3|0"_s << QStringList{book};
    QTest::newRow("reader row missing") << u"delete from 读者信息 where 读者编号 = 'R3'"_s
                                        << u"B1|是\nB2|是\nB3|否\nB4|是"_s << u"R1|2\nR2|1"_s
                                        << QStringList{reader};
    // Two statements in one string, which the test splits at the semicolon and space and runs one
    // by one. The message for the book comes before the one for the reader.
    QTest::newRow("both missing") << u"delete from 书籍信息 where 书籍编号 = 'B3'; delete from 读者信息 where 读者编号 = 'R3'"_s
                                  << u"B1|是\nB2|是\nB4|是"_s << u"R1|2\nR2|1"_s << QStringList{book, reader};
}

void TestReturn::missingRowsDoNotBlock()
{
    QFETCH(QString, remove);
    QFETCH(QString, books);
    QFETCH(QString, readers);
    QFETCH(QStringList, missed);
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    for (const QString& sql : remove.split(u"; "_s, Qt::SkipEmptyParts)) lib.exec(sql);
    // Opened after the deletions, so the lists are already filled without the missing rows. The
    // name is therefore typed instead of picked.
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    child<QComboBox>(s, "Combo2")->lineEdit()->setText(u"李四"_s);
    child<QPushButton>(s, "Command1")->click();
    // The loan is found even without its reader row, so the query relies on the name stored with
    // the loan.
    QCOMPARE(shown(s), QStringList{u"R3:B3"_s});
    child<QPushButton>(s, "Command3")->click();
    // The success message appears in all four cases, because the return itself goes through. The
    // extra box is added only when a flag or count could not be updated.
    QStringList expected{u"Q 确定要还这本书吗？"_s, u"W 成功删除！"_s};
    if (!missed.isEmpty())
        expected << u"P 还书已完成，但有未能更新的内容：\n"_s + missed.join(u'\n') +
                        u"\n用 lendra-admin check 可以查看图书馆文件中其余不一致的地方。"_s;
    QCOMPARE(boxes(rec), expected);
    QVERIFY(shown(s).isEmpty());
    // Of the four loans only B3's is removed, whichever rows were missing.
    QCOMPARE(lib.count(u"借阅信息"_s), 3);
    QCOMPARE(lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息"_s), books);
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s), readers);
}

void TestReturn::failuresWriteNothing_data()
{
    QTest::addColumn<QString>("query");  // the name queried; empty: no query at all
    QTest::addColumn<QString>("change"); // made in the file after the query
    QTest::addColumn<bool>("asked");
    QTest::newRow("no query yet") << QString() << QString() << false;
    // 王五 has no loan in the fixture, so the grid has a result but no current row, and no question
    // is asked.
    QTest::newRow("query found no row") << u"王五"_s << QString() << false;
    // Matched as a plain name it finds nothing. As part of the statement it would list all loans,
    // and a question would then be asked.
    QTest::newRow("SQL-looking name") << u"' or '1'='1"_s << QString() << false;
    // The loan disappears after the query, so the grid still shows it and the question is asked.
    // Only the return itself finds out that it is gone.
    QTest::newRow("loan already gone") << u"李四"_s << u"delete from 借阅信息 where 书籍编号 = 'B3'"_s << true;
    // Lowering -32768 by one gives -32769, which does not fit in 16 bits. The return must then
    // fail as a whole, with the loan row and the book's flag left as they were too.
    QTest::newRow("count would leave 16 bits")
        << u"李四"_s << u"update 读者信息 set 已借数量 = -32768 where 读者编号 = 'R3'"_s << true;
}

void TestReturn::failuresWriteNothing()
{
    QFETCH(QString, query);
    QFETCH(QString, change);
    QFETCH(bool, asked);
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    if (!query.isEmpty()) {
        child<QComboBox>(s, "Combo2")->lineEdit()->setText(query);
        child<QPushButton>(s, "Command1")->click();
    }
    if (!change.isEmpty()) lib.exec(change);
    // Taken after the change made in the file, so that the later comparison covers only what
    // Command3 does.
    const QString before = facts(lib);
    const QStringList grid = shown(s);
    child<QPushButton>(s, "Command3")->click();

    // Two boxes are the question and the failure. Without a current row the question is skipped
    // and only the failure appears.
    QCOMPARE(rec.count(), asked ? 2 : 1);
    if (asked) QCOMPARE(rec.messages[0].text, u"确定要还这本书吗？"_s);
    const auto& failure = rec.messages.last();
    QCOMPARE(failure.kind, msg::Kind::Plain);
    QCOMPARE(failure.title, u"图书管理系统"_s);
    QVERIFY(!failure.text.isEmpty());
    QCOMPARE(facts(lib), before);
    // In the case of the vanished loan the stale row stays in the grid, since only a completed
    // return runs the query again.
    QCOMPARE(shown(s), grid); // not queried again
    QVERIFY(screens::find(u"frmbackbookinfo"_s));
}

// A book with two loan rows: the one in the grid's current row is returned.
void TestReturn::exactlyTheCurrentLoan()
{
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    // Inserted by SQL because B1 is already lent to R1. The old dates set this row apart from R1's
    // loan, which was made today.
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
             "values ('R3', '李四', 'B1', '书B1', '2024-01-01', '2024-01-15')"_s);
    // Brings R3's count in line with the two loans now held, B3 and this one, so that the return
    // should leave 1.
    lib.exec(u"update 读者信息 set 已借数量 = 2 where 读者编号 = 'R3'"_s);
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    child<QComboBox>(s, "Combo3")->lineEdit()->setText(u"B1"_s);
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(shown(s), (QStringList{u"R1:B1"_s, u"R3:B1"_s}));
    // Row 1 is R3's loan. A return that looked only at the book number could remove R1's row
    // instead, or both.
    selectRow(s, 1);
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(rec.lastText(), u"成功删除！"_s);
    QCOMPARE(shown(s), QStringList{u"R1:B1"_s});
    QCOMPARE(lib.dump(u"select 读者编号 from 借阅信息 where 书籍编号 = 'B1'"_s), u"R1"_s);
    QCOMPARE(lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s), u"R1|2\nR2|1\nR3|1"_s);
}

// At the screen's given size every column, the due date last, is in view.
void TestReturn::dueDateInSight()
{
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    // Sizes are measured further down, and the layout is settled only once the window has been
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(s));
    child<QComboBox>(s, "Combo2")->lineEdit()->setText(u"张三"_s);
    child<QPushButton>(s, "Command1")->click();
    auto* grid = child<RecordGrid>(s, "DataGrid1");
    QCOMPARE(grid->model()->headerData(6, Qt::Horizontal).toString(), u"应还日期"_s);
    // A maximum of 0 means that there is nothing to scroll to sideways, so all columns fit into
    // the view.
    QCOMPARE(grid->horizontalScrollBar()->maximum(), 0);
    const QRect due = grid->visualRect(grid->model()->index(0, 6));
    // The column must be at least as wide as a ten-character date in the grid's own font,
    // otherwise the date would be cut off.
    QVERIFY(due.width() >= grid->fontMetrics().horizontalAdvance(u"2020-01-01"_s));
    QVERIFY(grid->viewport()->rect().contains(due));
}

// A copy back with a reader waiting for its title: the screen's own
// messages as ever, then one more box saying whom it is kept for.
void TestReturn::copyKeptForAHold()
{
    TestLibrary lib;
    MessageRecorder rec;
    fill(lib);
    // R2 places the hold while B3 is still out with R3, so the return below is what makes the copy
    // available.
    QCOMPARE(holds::place(lib.conn(), u"R2"_s, u"B3"_s).outcome, holds::PlaceOutcome::Placed);
    Screen* s = screens::open(u"frmbackbookinfo"_s);
    pick(child<QComboBox>(s, "Combo4"), 2);
    child<QPushButton>(s, "Command2")->click();
    child<QPushButton>(s, "Command3")->click();
    // The copy is kept until three days after today, the day of the return.
    const QString until = values::formatDate(QDate::currentDate().addDays(3));
    QCOMPARE(boxes(rec), (QStringList{u"Q 确定要还这本书吗？"_s, u"W 成功删除！"_s,
                                     u"P"_s + kTitle + u" 预约：《书B3》为 R2 张三 保留至 "_s + until + u"，请放预约架"_s}));
    // The hold itself has changed as well: it now names the returned copy and carries the same
    // last day as the message.
    QCOMPARE(lib.dump(u"select 读者编号, 状态, 书籍编号, 保留至 from 预约"_s), u"R2|到书|B3|"_s + until);
}

QTEST_MAIN(TestReturn)
#include "test_return.moc"
