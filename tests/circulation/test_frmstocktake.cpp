// The 盘点 screen: a stocktake of one category scanned at scanner speed,
// each scan said with its tone and counted once, finished into result
// rows exported to CSV and PDF; a restart continuing the open one; the
// lent book returned from the offer; marking 未找到 as 遗失 by right; the
// finished ones listed and their reports shown and exported again.
#include "controls.h"
#include "accessibility.h"
#include "all_screens.h"
#include "bookdetails.h"
#include "books.h"
#include "filechooser.h"
#include "lending.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "statusline.h"
#include "stocktake.h"
#include "holds.h"
#include "testlibrary.h"
#include "withdrawals.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// 文学 B1–B5 and 科技 T1; B4 lent to 张三, B5 withdrawn as 剔除.
void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"科技"_s, u"02"_s);
    for (const char* no : {"B1", "B2", "B3", "B4", "B5"}) lib.addBook(QString::fromLatin1(no), u"书"_s + QLatin1String(no));
    lib.addBook(u"T1"_s, u"科技书"_s, u"科技"_s);
    lib.addReaderCategory(u"学生"_s, 5, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.conn().setUser(u"admin"_s);
    QCOMPARE(lending::lend(lib.conn(), u"B4"_s, u"R1"_s, QDate::currentDate()).outcome, lending::LendOutcome::Lent);
    withdrawals::withdraw(lib.conn(), u"B5"_s, u"剔除"_s, {});
}

Screen* openScreen()
{
    Screen* s = screens::open(u"frmstocktake"_s);
    if (!s) qFatal("the stocktake screen did not open");
    s->activateWindow();
    if (!QTest::qWaitForWindowActive(s)) qFatal("the stocktake screen is not active");
    return s;
}

// As a scanner sends it: 8 ms a key, then Enter, into whatever has the focus.
void scan(const QString& no)
{
    QTest::keyClicks(QApplication::focusWidget(), no, Qt::NoModifier, 8);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

QString counts(Screen* s)
{
    return child<QLabel>(s, "Label4")->text() + u'/' + child<QLabel>(s, "Label6")->text() + u'/' +
           child<QLabel>(s, "Label8")->text();
}

// Starts a stocktake of 文学 from the screen.
void startLiterature(Screen* s)
{
    child<QRadioButton>(s, "Option2")->click();
    auto* list = child<QListWidget>(s, "List1");
    list->findItems(u"文学"_s, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    child<QPushButton>(s, "Command1")->click();
}
} // namespace

class TestFrmStocktake : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup() { filechooser::setHook({}); }
    void scannedRound();
    void restartContinues();
    void lentBookReturned();
    void returnedCopyKeptForAHold();
    void reportOnPaper();
    void markMissing_data();
    void markMissing();
    void questionNamesItsStocktake_data();
    void questionNamesItsStocktake();
    void finishedListed();
};

// Every kind of scan at scanner speed: what the line says, whether it
// warns, the counts after it, and that the next scan goes into the box.
void TestFrmStocktake::scannedRound()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    Screen* s = openScreen();
    QCOMPARE(child<QLabel>(s, "Label2")->buddy(), child<QLineEdit>(s, "Text1"));
    QVERIFY(!child<QLineEdit>(s, "Text1")->isEnabled());
    startLiterature(s);
    QCOMPARE(counts(s), u"3/0/3"_s);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "Text1"));
    auto* line = child<StatusLine>(s, "lblstatus");
    AccessibilityRecorder heard;
    const struct {
        const char* no;
        QString says;
        bool warns;
        const char* counts;
    } steps[] = {
        {"B1", u"B1《书B1》：已计入"_s, false, "3/1/2"},
        {"B1", u"B1：重复扫描，不重复计数"_s, true, "3/1/2"},
        {"X9", u"X9：编号不存在"_s, true, "3/1/2"},
        {"B5", u"B5《书B5》：已注销（剔除）"_s, true, "3/1/2"},
        {"T1", u"T1《科技书》：范围外（科技）"_s, true, "3/1/2"},
        {"B4", u"B4《书B4》：借出中（读者：张三，应还日期 "_s, true, "3/1/2"},
        {" B2 ", u"B2《书B2》：已计入"_s, false, "3/2/1"},
    };
    for (const auto& step : steps) {
        heard.clear();
        scan(QString::fromLatin1(step.no));
        QVERIFY2(line->text().startsWith(step.says), qPrintable(line->text()));
        QCOMPARE(line->tone() == StatusLine::Tone::Refusal, step.warns);
        QCOMPARE(heard.namesOf(line), QStringList{line->text()});
        QCOMPARE(counts(s), QString::fromLatin1(step.counts));
        QCOMPARE(focusedAccessibles(s).join(u','), u"Text1"_s);
        QVERIFY(child<QLineEdit>(s, "Text1")->text().isEmpty());
    }
    QCOMPARE(rec.count(), 0); // a scan asks nothing: B4 was only offered
    QCOMPARE(child<QLabel>(s, "Label10")->text(), u"1"_s); // B4, counted apart
    QVERIFY(!child<QPushButton>(s, "Command9")->isEnabled()); // the offer ended with the next scan
    QCOMPARE(child<QListWidget>(s, "List2")->item(0)->text(), u"B2《书B2》：已计入"_s);
    // Each scan is in the file as it was made; the repeat once.
    QCOMPARE(lib.dump(u"select 书籍编号, 经办 from 盘点记录 order by rowid"_s), u"B1|admin\nX9|admin\nB5|admin\nT1|admin\nB4|admin\nB2|admin"_s);

    // Finished: the result rows, then both files.
    rec.clear();
    rec.answers = {true};
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(rec.messages[0].kind, msg::Kind::Question);
    QVERIFY(!stocktake::current(lib.conn()));
    QVERIFY(!child<QLineEdit>(s, "Text1")->isEnabled());
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << grid->item(r, 0)->text() + u' ' + grid->item(r, 1)->text() + u' ' + grid->item(r, 3)->text();
    QCOMPARE(rows, (QStringList{u"未找到 B3 文学"_s, u"编号不存在 X9 "_s, u"已注销 B5 文学"_s, u"范围外 T1 科技"_s,
                                u"借出中 B4 文学"_s}));
    QString file;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString& suggested) {
        return lib.dir() + u'/' + (file = suggested);
    });
    child<QPushButton>(s, "Command5")->click();
    QCOMPARE(file, u"盘点结果-1.csv"_s);
    QCOMPARE(QString::fromUtf8(fileBytes(lib.dir() + u'/' + file)).remove(QChar(0xFEFF)).split(u"\r\n"_s, Qt::SkipEmptyParts),
             (QStringList{u"结果,书籍编号,书名,类别"_s, u"未找到,B3,书B3,文学"_s, u"编号不存在,X9,,"_s, u"已注销,B5,书B5,文学"_s,
                          u"范围外,T1,科技书,科技"_s, u"借出中,B4,书B4,文学"_s}));
    child<QPushButton>(s, "Command6")->click();
    QCOMPARE(file, u"盘点结果-1.pdf"_s);
    const QString text = pdfText(lib.dir() + u'/' + file);
    for (const QString& said : {u"盘点结果"_s, u"应在架 3"_s, u"未找到 1"_s, u"借出中"_s, u"科技书"_s})
        QVERIFY2(text.contains(said), qPrintable(said + u"\n"_s + text));
    QCOMPARE(boxes(rec).size(), 4); // the question, the finish and the two exports
}

// Every scan is committed as it is made: after the program ends without
// finishing, the next start of the screen continues the same stocktake,
// its counts take in what another desk scans, and an end at another desk
// loses no number typed.
void TestFrmStocktake::restartContinues()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    Screen* s = openScreen();
    startLiterature(s);
    scan(u"B1"_s);
    scan(u"B3"_s);
    closeAllWindows();
    const QString text = Module1::connectionText();
    Module1::db_conn.close();
    Module1::db_conn.open(text);

    s = openScreen();
    QCOMPARE(child<QLabel>(s, "Label1")->text().left(9), u"盘点 1 进行中："_s);
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(), u"继续盘点 1：请扫描图书"_s);
    QCOMPARE(counts(s), u"3/2/1"_s);
    QVERIFY(!child<QPushButton>(s, "Command1")->isEnabled());
    scan(u"B3"_s);
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(), u"B3：重复扫描，不重复计数"_s);
    QCOMPARE(counts(s), u"3/2/1"_s);
    // Another desk scans the last book: the counts follow after a pause.
    {
        Connection desk;
        desk.open(Connection::workingLibraryText());
        QCOMPARE(stocktake::scanOne(desk, 1, u"B2"_s).seen, stocktake::Seen::Counted);
    }
    QTRY_COMPARE_WITH_TIMEOUT(counts(s), u"3/3/0"_s, 5000);
    scan(u"B2"_s);
    QCOMPARE(child<StatusLine>(s, "lblstatus")->text(), u"B2：重复扫描，不重复计数"_s);
    QCOMPARE(lib.count(u"盘点"_s), 1);
    QCOMPARE(boxes(rec), QStringList());

    // Finished at that desk: the next scan says why it was not stored, the
    // number stays in the box, and the screen can start a new stocktake.
    {
        Connection desk;
        desk.open(Connection::workingLibraryText());
        stocktake::finish(desk, 1, false);
    }
    scan(u"B1"_s);
    QCOMPARE(rec.count(), 0); // said on the line, not in a box the next scan would close
    auto* line = child<StatusLine>(s, "lblstatus");
    QCOMPARE(line->text(), u"盘点 1 已经结束或被取消，现在没有正在进行的盘点"_s);
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(child<QLineEdit>(s, "Text1")->text(), u"B1"_s);
    QVERIFY(!child<QLineEdit>(s, "Text1")->isEnabled());
    QVERIFY(child<QPushButton>(s, "Command1")->isEnabled());
    QCOMPARE(lib.count(u"盘点记录"_s), 3);
    QCOMPARE(lib.count(u"盘点"_s), 1); // that Enter started none
}

// A lent book found on the shelf is counted as 借出中 and offered for
// return inline; the next scan at scanner speed neither takes the offer
// nor is lost. Taken by F3, the return goes through the one return
// transaction: the loan ends with its history row, and the book counts
// as found.
void TestFrmStocktake::lentBookReturned()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    QCOMPARE(lending::lend(lib.conn(), u"B3"_s, u"R1"_s, QDate::currentDate()).outcome, lending::LendOutcome::Lent);
    Screen* s = openScreen();
    child<QPushButton>(s, "Command1")->click(); // the whole collection
    QCOMPARE(counts(s), u"3/0/3"_s);
    auto* line = child<StatusLine>(s, "lblstatus");
    auto* offer = child<QPushButton>(s, "Command9");
    QVERIFY(!offer->isEnabled());
    scan(u"B4"_s);
    QVERIFY2(line->text().startsWith(u"B4《书B4》：借出中（读者：张三，应还日期 "_s), qPrintable(line->text()));
    QVERIFY2(line->text().endsWith(u"按 F3 为它还书"_s), qPrintable(line->text()));
    QCOMPARE(child<QLabel>(s, "Label10")->text(), u"1"_s);
    QVERIFY(offer->isEnabled());
    scan(u"B1"_s);
    QCOMPARE(line->text(), u"B1《书B1》：已计入"_s);
    QVERIFY(!offer->isEnabled()); // the offer was for the book before
    scan(u"B3"_s);
    QVERIFY(offer->isEnabled());
    QCOMPARE(counts(s), u"3/1/2"_s);
    QCOMPARE(child<QLabel>(s, "Label10")->text(), u"2"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(line->text(), u"B3《书B3》：已还书（读者：张三），已计入"_s);
    QCOMPARE(QApplication::focusWidget(), child<QLineEdit>(s, "Text1"));
    QVERIFY(!offer->isEnabled());
    QCOMPARE(counts(s), u"4/2/2"_s);
    QCOMPARE(child<QLabel>(s, "Label10")->text(), u"1"_s);
    // Only B3 came back: B4 stays lent, counted apart.
    QCOMPARE(lib.dump(u"select 书籍编号 from 借阅信息"_s), u"B4"_s);
    QCOMPARE(lib.dump(u"select 书籍编号, 归还经办 from 借阅历史"_s), u"B3|admin"_s);
    QCOMPARE(lib.dump(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B3'"_s), u"否"_s);
    QCOMPARE(lib.dump(u"select 已借数量 from 读者信息"_s), u"1"_s);
    stocktake::Counts c;
    QStringList rows;
    for (const stocktake::Row& r : stocktake::report(lib.conn(), &c)) rows << r.result + u' ' + r.bookNo;
    QCOMPARE(rows, (QStringList{u"未找到 B2"_s, u"未找到 T1"_s, u"借出中 B4"_s}));
    QCOMPARE(c.lent, 1);
    QCOMPARE(stocktake::counts(lib.conn()).lent, 1);
}

// Returned at the stocktake while a reader waits for its title: kept for
// that reader, and the line says so in red, so the book goes to the 预约架.
void TestFrmStocktake::returnedCopyKeptForAHold()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    QCOMPARE(holds::place(lib.conn(), u"R2"_s, u"B4"_s).outcome, holds::PlaceOutcome::Placed);
    Screen* s = openScreen();
    child<QPushButton>(s, "Command1")->click();
    scan(u"B4"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    auto* line = child<StatusLine>(s, "lblstatus");
    QVERIFY2(line->text().startsWith(u"B4《书B4》：已还书（读者：张三），已计入。预约：《书B4》为 R2 李四 保留至 "_s),
             qPrintable(line->text()));
    QCOMPARE(line->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(lib.dump(u"select 读者编号, 状态, 书籍编号 from 预约"_s), u"R2|到书|B4"_s);
    QCOMPARE(boxes(rec), QStringList{});
    // The next scan, at 8 ms a key, is counted: the notice answered nothing.
    scan(u"B1"_s);
    QCOMPARE(line->text(), u"B1《书B1》：已计入"_s);
    QCOMPARE(boxes(rec), QStringList{});
}

// The report on paper: the library's name, every page numbered of all, and
// 未找到 in shelf order, by 索书号 where the title has one.
void TestFrmStocktake::reportOnPaper()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.addBookCategory(u"文学"_s);
    const struct {
        const char* no;
        QString callNumber;
    } books[] = {{"B1", u"I247/12"_s}, {"B2", QString()}, {"B3", u"I247/2"_s}, {"B4", u"A81/3"_s}, {"B5", u"I247.5/1"_s}};
    for (const auto& b : books) {
        const QString no = QString::fromLatin1(b.no);
        lib.addBook(no, u"书"_s + no);
        if (b.callNumber.isEmpty()) continue;
        bookdetails::Details d;
        d.callNumber = b.callNumber;
        books::setDetails(lib.conn(), no, d);
    }
    for (int i = 0; i < 120; ++i) lib.addBook(u"Z%1"_s.arg(i, 3, 10, QChar(u'0')), u"无索书号"_s);
    stocktake::start(lib.conn(), {});
    QStringList missing;
    std::vector<stocktake::Row> rows = stocktake::report(lib.conn());
    stocktake::inShelfOrder(lib.conn(), rows);
    for (const stocktake::Row& r : rows)
        if (missing.size() < 6) missing << r.bookNo;
    QCOMPARE(missing, (QStringList{u"B4"_s, u"B3"_s, u"B1"_s, u"B5"_s, u"B2"_s, u"Z000"_s}));

    Screen* s = openScreen();
    child<QPushButton>(s, "Command2")->click(); // 查看结果
    const QString pdf = lib.dir() + u"/r.pdf"_s;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return pdf; });
    child<QPushButton>(s, "Command6")->click();
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 2, qPrintable(pdfText(pdf)));
    QVERIFY2(pages[0].contains(u"图书管理系统 盘点结果"_s), qPrintable(pages[0]));
    for (int i = 0; i < pages.size(); ++i)
        // "第 N 页 共 M 页", read back without its spaces.
        QVERIFY2(QString(pages[i]).remove(u' ').contains(u"第%1页共%2页"_s.arg(i + 1).arg(pages.size())), qPrintable(pages[i]));
    QVERIFY(pages[0].indexOf(u"B4"_s) < pages[0].indexOf(u"B3"_s));
}

void TestFrmStocktake::markMissing_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("withdrawn"); // afterwards
    QTest::newRow("system") << u"system"_s << u"B2|遗失\nB3|遗失\nB5|剔除"_s;
    QTest::newRow("guest") << u"guest"_s << u"B5|剔除"_s;
}

// Only the right "system" withdraws every 未找到 book, in one step.
void TestFrmStocktake::markMissing()
{
    QFETCH(QString, right);
    QFETCH(QString, withdrawn);
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    Screen* s = openScreen();
    startLiterature(s);
    scan(u"B1"_s);
    // Begun at a desk of "system"; this desk's right finishes it.
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    logInAs(right);
    s = openScreen();
    auto* mark = child<QPushButton>(s, "Command4");
    QCOMPARE(mark->isEnabled(), right == u"system"_s);
    mark->click();
    QCOMPARE(lib.dump(u"select 书籍编号, 注销原因 from 图书注销 order by 书籍编号"_s), withdrawn);
    if (right == u"system"_s) {
        QVERIFY(!stocktake::current(lib.conn()));
        QCOMPARE(child<QTableWidget>(s, "DataGrid1")->rowCount(), 2); // B2 and B3, as they were found
        QVERIFY2(rec.lastText().contains(u"2 本未找到的图书已注销"_s), qPrintable(rec.lastText()));
    } else {
        QVERIFY(stocktake::current(lib.conn()));
        QCOMPARE(boxes(rec), QStringList());
    }
}

void TestFrmStocktake::questionNamesItsStocktake_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("完成并注销未找到的图书") << u"Command4"_s;
    QTest::newRow("完成盘点") << u"Command3"_s;
    QTest::newRow("取消盘点") << u"Command7"_s;
}

// While the question about stocktake 1 is up, another desk cancels it and
// begins one of its own (number 2) with a scan: Yes then acts on nothing,
// and the screen shows stocktake 2.
void TestFrmStocktake::questionNamesItsStocktake()
{
    QFETCH(QString, button);
    TestLibrary lib;
    shelf(lib);
    Screen* s = openScreen();
    startLiterature(s);
    scan(u"B1"_s);
    QStringList said;
    msg::setSink([&](msg::Kind kind, const QString&, const QString& text) {
        said << text;
        if (kind == msg::Kind::Question) {
            Connection desk;
            desk.open(Connection::workingLibraryText());
            stocktake::cancel(desk, 1);
            stocktake::scan(desk, stocktake::start(desk, {}), {u"B2"_s});
        }
        return true;
    });
    child<QPushButton>(s, button.toLatin1().constData())->click();
    msg::setSink({});
    QCOMPARE(said.size(), 2);
    QVERIFY2(said[0].contains(u"盘点 1"_s), qPrintable(said[0]));
    QCOMPARE(said[1], u"盘点 1 已经结束或被取消，现在进行的是盘点 2：什么也没有改"_s);
    QCOMPARE(lib.dump(u"select 书籍编号 from 图书注销"_s), u"B5"_s); // none withdrawn as 遗失
    QCOMPARE(lib.dump(u"select 盘点编号, 结束时间 from 盘点"_s), u"2|"_s);
    QCOMPARE(lib.dump(u"select 盘点编号, 书籍编号 from 盘点记录"_s), u"2|B2"_s);
    QVERIFY2(child<QLabel>(s, "Label1")->text().startsWith(u"盘点 2 进行中"_s), qPrintable(child<QLabel>(s, "Label1")->text()));
}

// The finished stocktakes are listed, latest first, with their counts; the
// one chosen shows the report kept at its end, which exports again, while
// the open stocktake keeps its live counts. One finished before reports
// were kept is listed without counts and offers nothing to show.
void TestFrmStocktake::finishedListed()
{
    TestLibrary lib;
    MessageRecorder rec;
    shelf(lib);
    stocktake::finish(lib.conn(), stocktake::start(lib.conn(), {}), false);
    lib.exec(u"delete from 系统设置 where 名称 like '盘点 1：%'"_s);
    const qint64 kept = stocktake::start(lib.conn(), {u"文学"_s});
    stocktake::scan(lib.conn(), kept, {u"B1"_s, u"B4"_s});
    stocktake::finish(lib.conn(), kept, false);
    stocktake::start(lib.conn(), {u"科技"_s});
    Screen* s = openScreen();
    auto* done = child<QTableWidget>(s, "DataGrid2");
    QStringList listed;
    for (int r = 0; r < done->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 6; ++c) cells << done->item(r, c)->text();
        listed << cells.join(u' ');
    }
    QCOMPARE(listed, (QStringList{u"2 文学 3 1 2 1"_s, u"1 全部图书 - - - -"_s}));
    auto* show = child<QPushButton>(s, "Command10");
    done->selectRow(1);
    QVERIFY(!show->isEnabled());
    done->selectRow(0);
    QVERIFY(show->isEnabled());
    done->setFocus();
    QTest::keyClick(done, Qt::Key_Return);
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r) rows << grid->item(r, 0)->text() + u' ' + grid->item(r, 1)->text();
    QCOMPARE(rows, (QStringList{u"未找到 B2"_s, u"未找到 B3"_s, u"借出中 B4"_s}));
    QCOMPARE(counts(s), u"1/0/1"_s); // stocktake 3's, of 科技
    const QString pdf = lib.dir() + u"/kept.pdf"_s;
    QString suggested;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString& name) {
        suggested = name;
        return pdf;
    });
    child<QPushButton>(s, "Command6")->click();
    QCOMPARE(suggested, u"盘点结果-2.pdf"_s);
    const QString text = pdfText(pdf);
    for (const QString& said : {u"盘点 2"_s, u"结束时间："_s, u"未找到 2"_s})
        QVERIFY2(text.contains(said), qPrintable(said + u"\n"_s + text));
    QCOMPARE(boxes(rec).size(), 1); // where it wrote
}

QTEST_MAIN(TestFrmStocktake)
#include "test_frmstocktake.moc"
