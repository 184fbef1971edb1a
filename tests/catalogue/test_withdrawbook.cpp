// The 注销图书 screen: scans looked up inline at scanner speed with nothing
// written, a lent book withdrawn as 遗失 (its loan ended and kept in the
// history as a loss, the statistics counting it apart), a withdrawal taken
// back from the list, refusals said inline, and the right "system" alone
// writing.
#include "controls.h"
#include "all_screens.h"
#include "lending.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "statistics.h"
#include "statusline.h"
#include "testlibrary.h"
#include "testwidgets.h"
#include "withdrawals.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// B1 on the shelf, B2 lent to 张三, B3 withdrawn as 剔除.
void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    lib.addBook(u"B2"_s, u"西游记"_s);
    lib.addBook(u"B3"_s, u"水浒传"_s);
    lib.addReaderCategory(u"学生"_s, 5, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.conn().setUser(u"admin"_s);
    QCOMPARE(lending::lend(lib.conn(), u"B2"_s, u"R1"_s, QDate::currentDate().addDays(-3)).outcome,
             lending::LendOutcome::Lent);
    withdrawals::withdraw(lib.conn(), u"B3"_s, u"剔除"_s, u"旧版"_s, QDate(2026, 5, 1));
}

Screen* openScreen()
{
    Screen* s = screens::open(u"frmwithdrawbook"_s);
    if (!s) qFatal("the withdrawal screen did not open");
    s->activateWindow();
    if (!QTest::qWaitForWindowActive(s)) qFatal("the withdrawal screen is not active");
    return s;
}

void scan(const QString& no)
{
    QTest::keyClicks(QApplication::focusWidget(), no, Qt::NoModifier, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QStringList listed(Screen* s)
{
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c) cells << grid->item(r, c)->text();
        rows << cells.join(u'|');
    }
    return rows;
}

QString state(TestLibrary& lib)
{
    return lib.dump(u"select 书籍编号, 注销原因 from 图书注销 order by 1"_s) + u"\n--\n"_s +
           lib.dump(u"select 书籍编号, 归还经办 from 借阅历史 order by 1"_s) + u"\n--\n"_s +
           lib.dump(u"select 书籍编号 from 借阅信息 order by 1"_s);
}
} // namespace

class TestWithdrawBook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup()
    {
        closeAllWindows();
        Module1::login_right = u"system"_s;
    }
    void layout();
    void scansOnlyLookUp();
    void lostLoanEndsAsLoss();
    void refusedInline_data();
    void refusedInline();
    void undoFromTheList();
    void onlySystemWrites();
};

// Labels name their inputs, Tab follows the form, the list says what is
// withdrawn, why and when.
void TestWithdrawBook::layout()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = openScreen();
    QCOMPARE(s->windowTitle(), u"注销图书"_s);
    QCOMPARE(child<QLabel>(s, "Label1")->text(), u"图书编号"_s);
    QCOMPARE(child<QLabel>(s, "Label1")->buddy(), child<QLineEdit>(s, "Text1"));
    QCOMPARE(child<QLabel>(s, "Label2")->buddy(), child<QComboBox>(s, "Combo1"));
    QCOMPARE(child<QLabel>(s, "Label3")->buddy(), child<QLineEdit>(s, "Text2"));
    QStringList reasons;
    for (int i = 0; i < child<QComboBox>(s, "Combo1")->count(); ++i) reasons << child<QComboBox>(s, "Combo1")->itemText(i);
    QCOMPARE(reasons, (QStringList{u"遗失"_s, u"损坏"_s, u"剔除"_s}));
    QCOMPARE(child<QPushButton>(s, "Command1")->text(), u"注销"_s);
    QCOMPARE(child<QPushButton>(s, "Command2")->text(), u"撤销注销"_s);
    QCOMPARE(tabOrder(child<QLineEdit>(s, "Text1"), 8),
             (QStringList{u"Text1"_s, u"Combo1"_s, u"Text2"_s, u"Command1"_s, u"Command2"_s, u"DataGrid1"_s,
                          u"Command3"_s}));
    QCOMPARE(listed(s), QStringList{u"B3|水浒传|剔除|2026-05-01|admin|旧版"_s});
    QCOMPARE(child<StatusLine>(s, "Label5")->text(), u"共 1 册已注销的图书"_s);
    QCOMPARE(rec.count(), 0);
}

// Scans at scanner speed, one after another: each is looked up and said,
// the box keeps the focus for the next one, and nothing is ever written.
void TestWithdrawBook::scansOnlyLookUp()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = openScreen();
    const QString before = state(lib);
    auto* box = child<QLineEdit>(s, "Text1");
    auto* book = child<QLabel>(s, "Label4");
    auto* line = child<StatusLine>(s, "lblstatus");
    child<QComboBox>(s, "Combo1")->setCurrentText(u"剔除"_s);
    scan(u"B1"_s);
    QCOMPARE(book->text(), u"B1《红楼梦》：在架"_s);
    QCOMPARE(child<QComboBox>(s, "Combo1")->currentText(), u"剔除"_s);
    scan(u"B2"_s); // replaces the selected number
    QVERIFY2(book->text().startsWith(u"B2《西游记》：借给读者 R1（张三）"_s), qPrintable(book->text()));
    QCOMPARE(child<QComboBox>(s, "Combo1")->currentText(), u"遗失"_s); // the only reason a lent book can go for
    scan(u"B3"_s);
    QCOMPARE(book->text(), u"B3《水浒传》：已注销（剔除，2026-05-01）"_s);
    scan(u"X9"_s);
    QCOMPARE(line->text(), u"没有图书编号为“X9”的图书"_s);
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(QApplication::focusWidget(), box);
    QCOMPARE(box->text(), u"X9"_s);
    // Enter in the note box moves on; it never writes either.
    box->setText(u"B1"_s);
    child<QLineEdit>(s, "Text2")->setFocus();
    QTest::keyClick(child<QLineEdit>(s, "Text2"), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), child<QPushButton>(s, "Command1"));
    QCOMPARE(state(lib), before);
    QCOMPARE(rec.count(), 0);
}

// A lent book withdrawn as 遗失: the loan ends, the history says it ended
// in a loss, and the statistics count it as a loss, not a return.
void TestWithdrawBook::lostLoanEndsAsLoss()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = openScreen();
    scan(u"B2"_s);
    type(child<QLineEdit>(s, "Text2"), u"读者说丢在公交车上"_s);
    // Enter on the focused button presses it.
    child<QPushButton>(s, "Command1")->setFocus();
    QTest::keyClick(child<QPushButton>(s, "Command1"), Qt::Key_Return);
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(),
             u"已注销《西游记》（遗失）；借给读者 R1（张三）的借阅已结束，在借阅历史中记为遗失"_s);
    QCOMPARE(state(lib), u"B2|遗失\nB3|剔除\n--\nB2|遗失：admin\n--\n"_s);
    QCOMPARE(lib.dump(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B2'"_s), u"否"_s);
    QCOMPARE(lib.dump(u"select 已借数量 from 读者信息"_s), u"0"_s);
    const QString today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);
    QCOMPARE(listed(s), (QStringList{u"B2|西游记|遗失|%1|admin|读者说丢在公交车上"_s.arg(today),
                                     u"B3|水浒传|剔除|2026-05-01|admin|旧版"_s}));
    QVERIFY(child<QLineEdit>(s, "Text1")->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "Text1"));
    // Counted apart from the returns.
    const statistics::Report r = statistics::compute(lib.conn(), statistics::thisYear(QDate::currentDate()));
    QCOMPARE(r.returns, 0);
    QCOMPARE(r.losses, 1);
    QCOMPARE(rec.count(), 0);
}

void TestWithdrawBook::refusedInline_data()
{
    QTest::addColumn<QString>("bookNo");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("says");
    QTest::newRow("lent, not lost") << u"B2"_s << u"损坏"_s << QString() << u"只能按“遗失”注销"_s;
    QTest::newRow("withdrawn already") << u"B3"_s << u"损坏"_s << QString() << u"已注销（剔除）"_s;
    QTest::newRow("no such book") << u"X9"_s << u"损坏"_s << QString() << u"没有图书编号为“X9”的图书"_s;
    QTest::newRow("no number") << u"  "_s << u"损坏"_s << QString() << u"请输入要注销的图书编号"_s;
    QTest::newRow("a control character in the note") << u"B1"_s << u"损坏"_s << u"a\u0007b"_s << u"备注"_s;
}

void TestWithdrawBook::refusedInline()
{
    QFETCH(QString, bookNo);
    QFETCH(QString, reason);
    QFETCH(QString, note);
    QFETCH(QString, says);
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = openScreen();
    const QString before = state(lib);
    child<QLineEdit>(s, "Text1")->setText(bookNo);
    child<QComboBox>(s, "Combo1")->setCurrentText(reason);
    child<QLineEdit>(s, "Text2")->setText(note);
    child<QPushButton>(s, "Command1")->click();
    auto* line = child<StatusLine>(s, "lblstatus");
    QVERIFY2(line->text().contains(says), qPrintable(line->text()));
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "Text1"));
    QCOMPARE(state(lib), before);
    QCOMPARE(rec.count(), 0);
}

// Choosing a withdrawn book in the list and 撤销注销 makes it lendable again.
void TestWithdrawBook::undoFromTheList()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Screen* s = openScreen();
    child<QTableWidget>(s, "DataGrid1")->setCurrentCell(0, 0);
    QCOMPARE(child<QLineEdit>(s, "Text1")->text(), u"B3"_s);
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(), u"已撤销图书编号为“B3”的图书的注销，它又可以借出了"_s);
    QVERIFY(listed(s).isEmpty());
    QCOMPARE(lib.count(u"图书注销"_s), 0);
    // Again: there is nothing to take back now.
    child<QLineEdit>(s, "Text1")->setText(u"B3"_s);
    child<QPushButton>(s, "Command2")->click();
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(), u"书籍编号为“B3”的图书没有注销"_s);
    QCOMPARE(rec.count(), 0);
}

void TestWithdrawBook::onlySystemWrites()
{
    TestLibrary lib;
    shelf(lib);
    MessageRecorder rec;
    Module1::login_right = u"guest"_s;
    Screen* s = openScreen();
    QVERIFY(!child<QPushButton>(s, "Command1")->isEnabled());
    QVERIFY(!child<QPushButton>(s, "Command2")->isEnabled());
    QCOMPARE(listed(s).size(), 1); // a guest may look
    scan(u"B1"_s);
    QCOMPARE(child<QLabel>(s, "Label4")->text(), u"B1《红楼梦》：在架"_s);
    QCOMPARE(lib.count(u"图书注销"_s), 1);
    QCOMPARE(rec.count(), 0);
}

QTEST_MAIN(TestWithdrawBook)
#include "test_withdrawbook.moc"
