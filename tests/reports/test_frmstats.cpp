// The statistics screen: it opens on this year and shows the figures the
// data layer computes (from a worker, while the window stays usable), its
// quick periods, refusals, and every output: CSV, PNG, PDF and print.
#include "all_screens.h"
#include "chart.h"
#include "chartview.h"
#include "collection.h"
#include "filechooser.h"
#include "frmstats.h"
#include "holds.h"
#include "module1.h"
#include "screens.h"
#include "statistics.h"
#include "statsreport.h"
#include "statusline.h"
#include "testlibrary.h"
#include "values.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QImage>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Read once, so all expected dates of a run are counted from the same day.
const QDate kToday = QDate::currentDate();

// A negative count gives a day in the future: day(-11) is eleven days from today.
QString day(int daysAgo) { return values::formatDate(kToday.addDays(-daysAgo)); }

// Two books lent this year (one still out, one returned), one never lent,
// one history row from before this year.
void fixture(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s, 1);
    lib.addBook(u"B1"_s, u"红楼梦"_s);
    lib.addBook(u"B2"_s, u"=西游记"_s);
    lib.addBook(u"B3"_s, u"没人借"_s);
    // Keeps the loans within this year even in its first days: 0 days back on 1 January, 1 on the
    // 2nd, 3 from the 4th on. The due date is always 14 days after the loan; with back = 3 it is
    // day(-11).
    const int back = std::min(kToday.dayOfYear() - 1, 3);
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values ('R1', '张三', 'B1', '红楼梦', ?, ?)"_s,
             {day(back), day(back - 14)});
    // Lent and returned on the same day, so both events fall into this year. The title starts with
    // "=" to give the CSV export a formula to guard.
    lib.exec(u"insert into 借阅历史 values (1, 'R1', '张三', 'B2', '=西游记', ?, ?, ?, 0, 'admin', 'admin')"_s,
             {day(back), day(back - 14), day(back)});
    // Lent and returned in June of last year; a period that starts on 1 January must leave it out.
    lib.exec(u"insert into 借阅历史 values (2, 'R1', '张三', 'B2', '=西游记', ?, ?, ?, 0, 'admin', 'admin')"_s,
             {values::formatDate(QDate(kToday.year() - 1, 6, 1)), values::formatDate(QDate(kToday.year() - 1, 6, 15)),
              values::formatDate(QDate(kToday.year() - 1, 6, 10))});
    // The reports print this name in their headings, where the PDF checks look for it.
    lib.exec(u"insert into 系统设置 values ('图书馆名称', '实验小学图书馆')"_s);
}

// Returns null if the screen is of another type or still busy after 20 seconds, so callers check
// the pointer first. The wait runs the event loop, which lets the worker's result reach the
// window.
frmstats* openScreen()
{
    auto* s = qobject_cast<frmstats*>(screens::open(u"frmstats"_s));
    // The figures come from a worker; the window is usable meanwhile.
    if (s && !QTest::qWaitFor([s] { return !s->busy(); }, 20000)) return nullptr;
    return s && !s->busy() ? s : nullptr;
}

// Flattens a grid to one string per row, cells joined by "|", the form into which the tests also
// bring the data layer's rows.
QStringList shown(QTableView* v)
{
    QStringList rows;
    for (int r = 0; r < v->model()->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < v->model()->columnCount(); ++c) cells << v->model()->index(r, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}
} // namespace

class TestFrmstats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    // Runs after each test, failed ones included. The hooks capture a test's local path by
    // reference and must not outlive it.
    void cleanup()
    {
        filechooser::setHook({});
        closeAllWindows();
    }
    void opensOnThisYear_data();
    void opensOnThisYear();
    void quickPeriods_data();
    void quickPeriods();
    void refusesFromAfterTo();
    void outputs();
    void bureauTab();
    void categoryChartGrows();
    void niceTicks_data();
    void niceTicks();
};

// Both rights must see the same figures.
void TestFrmstats::opensOnThisYear_data()
{
    QTest::addColumn<QString>("right");
    QTest::newRow("system") << u"system"_s;
    QTest::newRow("guest") << u"guest"_s;
}

void TestFrmstats::opensOnThisYear()
{
    QFETCH(QString, right);
    TestLibrary lib;
    fixture(lib);
    // A reader waits for 红楼梦, whose one copy is out: its ranking row says so.
    lib.exec(u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B1'"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    // Placed before the screen opens, since the figures are computed on opening.
    QCOMPARE(holds::place(lib.conn(), u"R2"_s, u"B1"_s).outcome, holds::PlaceOutcome::Placed);
    Module1::login_right = right;
    MessageRecorder rec;
    frmstats* s = openScreen();
    // Put back before the pointer is checked: a failed check returns at once and would leave the
    // guest right to the tests that follow.
    Module1::login_right = u"system"_s;
    QVERIFY(s);
    QCOMPARE(s->findChild<QDateEdit*>(u"Text1"_s)->date(), QDate(kToday.year(), 1, 1));
    QCOMPARE(s->findChild<QDateEdit*>(u"Text2"_s)->date(), kToday);
    QCOMPARE(rec.count(), 0);
    // Every table as the data layer computes it, and the overview on top.
    const auto tables = statistics::tables(
        statistics::compute(lib.conn(), {QDate(kToday.year(), 1, 1), kToday, 20, kToday}));
    // Table i belongs to grid i + 1, so DataGrid1 to DataGrid7 are compared in the order the data
    // layer gives its tables.
    for (int i = 0; i < 7; ++i) {
        auto* grid = s->findChild<QTableView*>(u"DataGrid%1"_s.arg(i + 1));
        QStringList want;
        for (const QStringList& r : tables[size_t(i)].rows) want << r.join(u'|');
        QCOMPARE(shown(grid), want);
    }
    // B1, still out, and B2, already returned, make 2; last year's loan of B2 is not counted.
    QCOMPARE(s->findChild<QLabel*>(u"Value5"_s)->text(), u"2"_s); // 借阅次数
    // Both books have one loan and share rank 1. Only B1 has a waiting reader, so the last cell of
    // B2 stays empty.
    QCOMPARE(shown(s->findChild<QTableView*>(u"DataGrid5"_s)),
             (QStringList{u"1|B1|红楼梦|1|预约 1 人"_s, u"1|B2|=西游记|1|"_s}));
    // Only B3 was never lent.
    QCOMPARE(shown(s->findChild<QTableView*>(u"DataGrid7"_s)).size(), 1);
    auto* status = s->findChild<StatusLine*>(u"Label1"_s);
    // Both loans are R1's, hence two loans but one reader.
    QVERIFY2(status->text().contains(u"借阅 2 次，归还 1 次，借阅读者 1 位"_s), qPrintable(status->text()));
    // The buddy link lets the label's shortcut key move the focus to the date field.
    QCOMPARE(s->findChild<QLabel*>(u"Label2"_s)->buddy(), s->findChild<QDateEdit*>(u"Text1"_s));
    QVERIFY(s->findChild<QPushButton*>(u"Command5"_s)->isDefault());
}

// The day is passed in, so the rows do not depend on the clock. Terms turn on 1 February and 1
// August, and January still belongs to the term begun the August before. Periods end on the given
// day, except last year's, which runs to 31 December.
void TestFrmstats::quickPeriods_data()
{
    // The enum travels as an int and is cast back in the test, which spares registering it as a
    // metatype.
    QTest::addColumn<int>("quick");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    using Q = frmstats::Quick;
    QTest::newRow("month") << int(Q::Month) << QDate(2026, 3, 15) << QDate(2026, 3, 1) << QDate(2026, 3, 15);
    QTest::newRow("spring term") << int(Q::Term) << QDate(2026, 7, 31) << QDate(2026, 2, 1) << QDate(2026, 7, 31);
    // One day after the row above the new term begins, as a period of a single day.
    QTest::newRow("autumn term") << int(Q::Term) << QDate(2026, 8, 1) << QDate(2026, 8, 1) << QDate(2026, 8, 1);
    // The start lies in the previous calendar year: 20 January 2027 counts from 1 August 2026.
    QTest::newRow("autumn term in January") << int(Q::Term) << QDate(2027, 1, 20) << QDate(2026, 8, 1) << QDate(2027, 1, 20);
    QTest::newRow("year") << int(Q::Year) << QDate(2026, 1, 1) << QDate(2026, 1, 1) << QDate(2026, 1, 1);
    QTest::newRow("last year") << int(Q::LastYear) << QDate(2026, 5, 5) << QDate(2025, 1, 1) << QDate(2025, 12, 31);
}

void TestFrmstats::quickPeriods()
{
    QFETCH(int, quick);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    const auto got = frmstats::quickPeriod(frmstats::Quick(quick), today);
    QCOMPARE(got.first, from);
    QCOMPARE(got.second, to);
}

void TestFrmstats::refusesFromAfterTo()
{
    TestLibrary lib;
    MessageRecorder rec;
    frmstats* s = openScreen();
    QVERIFY(s);
    s->findChild<QDateEdit*>(u"Text1"_s)->setDate(QDate(2026, 5, 1));
    s->findChild<QDateEdit*>(u"Text2"_s)->setDate(QDate(2026, 4, 1));
    s->findChild<QPushButton*>(u"Command5"_s)->click();
    // Checked straight after the click, before events are processed: a refused period must not
    // start the worker.
    QVERIFY(!s->busy());
    QCOMPARE(boxes(rec), QStringList{u"W 统计期间的开始日期 2026-05-01 晚于结束日期 2026-04-01"_s});
    QCOMPARE(s->findChild<StatusLine*>(u"Label1"_s)->tone(), StatusLine::Tone::Refusal);
    // The empty library's figures from the opening stay as they were.
    QCOMPARE(s->report()->options.to, kToday);
}

void TestFrmstats::outputs()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    frmstats* s = openScreen();
    QVERIFY(s);
    QString target;
    // The hook stands in for the file dialog and reads target by reference, so assigning target
    // before a click decides what the user "chose".
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return target; });

    // The current tab as CSV, with the export's codec (a BOM, formulas
    // guarded); every output says where it went.
    s->findChild<QTabWidget*>(u"Tab1"_s)->setCurrentIndex(4);
    target = lib.dir() + u"/排行.csv"_s;
    s->findChild<QAction*>(u"exportCurrent"_s)->trigger();
    QCOMPARE(fileBytes(target), QByteArray("\xEF\xBB\xBF"
                                           "名次,书籍编号,书名,借阅次数,预约\r\n"
                                           "1,B1,红楼梦,1,\r\n"
                                           "1,B2,'=西游记,1,\r\n"));
    // The count in the message leaves out the header line.
    QCOMPARE(boxes(rec), QStringList{u"P 已把“借阅排行”（2 行）导出到“%1”"_s.arg(target)});
    QCOMPARE(s->findChild<QPushButton*>(u"Command8"_s)->menu()->actions().size(), 2);

    // Every tab into a folder, one file each; files there already are replaced only when agreed.
    rec.clear();
    const QString folder = lib.dir() + u"/表格"_s;
    QDir().mkpath(folder);
    target = folder;
    s->findChild<QAction*>(u"exportAll"_s)->trigger();
    // Listed in QDir::Name order, not in the order of the tabs; each file is named after its
    // table.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{u"从未借出.csv"_s, u"借阅排行.csv"_s, u"图书类别.csv"_s, u"总览.csv"_s, u"每月借阅.csv"_s,
                          u"读者排行.csv"_s, u"读者类别.csv"_s}));
    // One message for the whole folder, not one per file.
    QCOMPARE(rec.count(), 1);
    QVERIFY2(rec.lastText().startsWith(u"已把 7 张表导出到文件夹“%1”：总览.csv、"_s.arg(folder)), qPrintable(rec.lastText()));
    // The emptied file serves as a marker: it stays at 0 bytes when the question is answered with
    // no and grows again when it is answered with yes.
    QFile::resize(folder + u"/总览.csv"_s, 0);
    rec.clear();
    rec.answers = {false};
    s->findChild<QAction*>(u"exportAll"_s)->trigger();
    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Question);
    QVERIFY(rec.lastText().contains(u"已有 7 个同名文件"_s));
    QCOMPARE(QFileInfo(folder + u"/总览.csv"_s).size(), 0);
    rec.answers = {true};
    s->findChild<QAction*>(u"exportAll"_s)->trigger();
    QVERIFY(QFileInfo(folder + u"/总览.csv"_s).size() > 0);
    rec.clear();

    target = lib.dir() + u"/月.png"_s;
    s->findChild<QPushButton*>(u"Command6"_s)->click();
    const QImage png(target);
    // The saved size is fixed and does not follow the window.
    QCOMPARE(png.size(), QSize(1200, 600));
    // Bars in the loans' colour were painted.
    bool bar = false;
    // Samples every third pixel both ways, at most 400 by 200 points, and stops at the first hit.
    // The colour must match exactly, so blended edges do not count as a bar.
    for (int y = 0; y < png.height() && !bar; y += 3)
        for (int x = 0; x < png.width() && !bar; x += 3) bar = png.pixelColor(x, y) == QColor(0x3a, 0x6e, 0xa5);
    QVERIFY(bar);

    // The PDF: page numbers on every page, and 从未借出 only as its count
    // unless its rows are chosen.
    target = lib.dir() + u"/报表.pdf"_s;
    QCOMPARE(s->findChild<QPushButton*>(u"Command10"_s)->text(), u"存为 PDF…"_s);
    s->findChild<QPushButton*>(u"Command10"_s)->click();
    QString text = pdfText(target);
    QVERIFY2(text.contains(u"实验小学图书馆 借阅统计"_s), qPrintable(text));
    QVERIFY(text.contains(u"统计期间：%1 至 %2"_s.arg(values::formatDate(QDate(kToday.year(), 1, 1)), day(0))));
    for (const char16_t* t : {u"总览", u"每月借阅", u"图书类别", u"读者类别", u"借阅排行", u"读者排行", u"从未借出：共 1 册（本报表未列出）"})
        QVERIFY2(text.contains(QString::fromUtf16(t)), qPrintable(QString::fromUtf16(t)));
    // The title of the never-lent book may appear only once its rows are asked for below.
    QVERIFY(!text.contains(u"没人借"_s));
    // pdftotext ends each page with a form feed, so counting them gives the page count expected in
    // the footers and in the message.
    const int pages = int(text.count(u'\f'));
    QVERIFY(pages >= 1);
    // pdftotext drops the spaces between Chinese and digits.
    const QString packed = QString(text).remove(u' ');
    for (int n = 1; n <= pages; ++n)
        QVERIFY2(packed.contains(u"第%1页共%2页"_s.arg(n).arg(pages)), qPrintable(text));
    QVERIFY2(rec.lastText().startsWith(u"已把统计报表（%1 页）保存到“%2”"_s.arg(pages).arg(target)), qPrintable(rec.lastText()));
    s->findChild<QCheckBox*>(u"Check1"_s)->setChecked(true);
    // Written to the same path, replacing the report without the rows.
    s->findChild<QPushButton*>(u"Command10"_s)->click();
    QVERIFY(pdfText(target).contains(u"没人借"_s));

    const QString printed = lib.dir() + u"/printed.pdf"_s;
    // Replaces the print dialog: the printer is pointed at a PDF file, and true stands for going
    // ahead. This makes the printed pages readable through pdfText.
    frmstats::setPrinterSetup([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    s->findChild<QPushButton*>(u"Command9"_s)->click();
    // Cleared right after use, because the setup captures the local path by reference and is kept
    // beyond this screen.
    frmstats::setPrinterSetup({});
    QVERIFY(pdfText(printed).contains(u"实验小学图书馆 借阅统计"_s));
}

// The bureau's tab: the tables stats --clc gives, the pupils chosen and
// kept, and its files and paper.
void TestFrmstats::bureauTab()
{
    TestLibrary lib;
    fixture(lib);
    // A second reader category, so that choosing 学生 really selects one of two.
    lib.addReaderCategory(u"教师"_s, 5, 4);
    // Gives B1's title a call number in class I, which the first row of the classification table
    // then shows. The title is reached through its copy, as the call number is kept per title.
    lib.exec(u"update 书目 set 索书号 = 'I242.4/1' where 书目编号 = (select 书目编号 from 书目复本 where 书籍编号 = 'B1')"_s);
    MessageRecorder rec;
    frmstats* s = openScreen();
    QVERIFY(s);
    const auto rowsOf = [](const statistics::Table& t) {
        QStringList rows;
        for (const QStringList& r : t.rows) rows << r.join(u'|');
        return rows;
    };
    // Computed with an empty list of pupil categories, the state before anything is ticked.
    const auto tables = collection::tables(collection::bureau(lib.conn(), {}, kToday));
    QCOMPARE(int(tables.size()), 5);
    // The bureau's five tables follow the seven others: DataGrid8 to DataGrid12.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(shown(s->findChild<QTableView*>(u"DataGrid%1"_s.arg(8 + i))), rowsOf(tables[size_t(i)]));
    QCOMPARE(shown(s->findChild<QTableView*>(u"DataGrid8"_s)).first(), u"I|文学|1|1|0.00|1"_s);

    // The pupils chosen are kept for the next time (and for stats --clc), and counted at once.
    auto* pupils = s->findChild<QListWidget*>(u"List1"_s);
    QCOMPARE(pupils->count(), 2);
    pupils->findItems(u"学生"_s, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
    // Ticking the item is enough to start a new count, with no button pressed; the grids are valid
    // only once the worker is done.
    QVERIFY(QTest::qWaitFor([s] { return !s->busy(); }, 20000));
    QCOMPARE(collection::pupilCategories(lib.conn()), QStringList{u"学生"_s});
    // The three books of the fixture over one reader of the chosen category give 3.00.
    QCOMPARE(shown(s->findChild<QTableView*>(u"DataGrid10"_s)), QStringList{u"3|1|3.00|学生"_s});

    QString target;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return target; });
    // Unlike the folder in outputs, this one is not created beforehand, so the export has to make
    // it.
    const QString folder = lib.dir() + u"/局报表"_s;
    target = folder;
    s->findChild<QPushButton*>(u"Command12"_s)->click();
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{u"中图法分类.csv"_s, u"剔旧候选.csv"_s, u"复本.csv"_s, u"年度新增.csv"_s, u"生均藏书.csv"_s}));
    target = lib.dir() + u"/局报表.xlsx"_s;
    s->findChild<QPushButton*>(u"Command13"_s)->click();
    // An xlsx file is a ZIP archive, and those begin with "PK".
    QVERIFY(fileBytes(target).startsWith("PK"));
    target = lib.dir() + u"/局报表.pdf"_s;
    s->findChild<QPushButton*>(u"Command14"_s)->click();
    const QString packed = pdfText(target).remove(u' ');
    // With the spaces removed, the cells of the row I|文学|1|1|0.00|1 run together as I文学110.001.
    for (const QString& t : {u"实验小学图书馆藏书统计"_s, u"I文学110.001"_s, u"生均藏书"_s, u"第1页共1页"_s})
        QVERIFY2(packed.contains(t), qPrintable(packed));
    QVERIFY2(rec.lastText().startsWith(u"已把藏书统计（1 页）保存到“%1”"_s.arg(target)), qPrintable(rec.lastText()));
    const QString printed = lib.dir() + u"/printed.pdf"_s;
    frmstats::setPrinterSetup([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    s->findChild<QPushButton*>(u"Command15"_s)->click();
    // Reset before the local path captured by the setup goes out of scope.
    frmstats::setPrinterSetup({});
    QVERIFY(pdfText(printed).contains(u"藏书统计"_s));
    // 导出 CSV… of the current table, on this tab: the bureau's table shown.
    s->findChild<QTabWidget*>(u"Tab1"_s)->setCurrentIndex(7);
    // With the bureau's tab in front, the export follows the inner tabs: index 2 is the third
    // table, the one shown in DataGrid10.
    s->findChild<QTabWidget*>(u"Tab2"_s)->setCurrentIndex(2);
    target = lib.dir() + u"/生均.csv"_s;
    s->findChild<QAction*>(u"exportCurrent"_s)->trigger();
    QCOMPARE(fileBytes(target), QByteArray("\xEF\xBB\xBF藏书册数,学生人数,生均藏书,学生的读者类别\r\n3,1,3.00,学生\r\n"));
}

// The 22 classes of a classification: one labelled bar each, the chart as
// high as its rows need and scrolled when the screen is lower; the PNG and
// the PDF label every bar too.
void TestFrmstats::categoryChartGrows()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // The letters A to Z without L, M, W and Y, which leaves 22.
    const QString classes = u"ABCDEFGHIJKNOPQRSTUVXZ"_s;
    for (int i = 0; i < classes.size(); ++i) {
        const QString name = classes.mid(i, 1) + u" 类图书"_s;
        // The number is padded to two digits, "00" to "21", so each category gets a distinct one
        // of equal length.
        lib.addBookCategory(name, u"%1"_s.arg(i, 2, 10, QChar(u'0')));
        lib.addBook(u"B%1"_s.arg(i), u"书"_s, name);
        // Lent and returned today, so each class has one loan in the current year whatever day the
        // test runs.
        lib.exec(u"insert into 借阅历史 values (?, 'R1', '张三', ?, '书', ?, ?, ?, 0, 'admin', 'admin')"_s,
                 {i + 1, u"B%1"_s.arg(i), day(0), day(0), day(0)});
    }
    MessageRecorder rec;
    frmstats* s = openScreen();
    QVERIFY(s);
    // At its preferred size the window is lower than 22 rows need, which the scroll bar check
    // below relies on. Waiting for exposure lets the layout settle before anything is measured.
    s->resize(s->sizeHint());
    QVERIFY(QTest::qWaitForWindowExposed(s));
    auto* chart = s->findChild<ChartView*>(u"Chart2"_s);
    auto* scroll = s->findChild<QScrollArea*>(u"Scroll2"_s);
    QVERIFY(chart->data().horizontal);
    QCOMPARE(chart->data().labels.size(), 22);
    QCOMPARE(scroll->widget(), chart);
    // A row is at least one line of text high, so labels cannot overlap.
    QVERIFY(chart->minimumHeight() >= 22 * QFontMetrics(chart->font()).height());
    QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // repaint draws at once, whereas update would only queue it, so the label count read next
    // belongs to this drawing.
    chart->repaint();
    QCOMPARE(chart->labelsShown(), 22);
    // The chart's own image supplies the height; painting into it again returns how many labels
    // were drawn.
    QImage png = chart->image();
    QPainter p(&png);
    QCOMPARE(chart::paint(p, QRectF(0, 0, 1200, png.height()), chart->data(), statsreport::baseFont()), 22);
    p.end();
    // On paper every bar is labelled too: each name beside its bar and in the table.
    const QString pdf = lib.dir() + u"/报表.pdf"_s;
    statsreport::writePdf(pdf, *s->report());
    const QString text = pdfText(pdf);
    // Two finds per name at least: one beside the bar, one in the table.
    for (const QChar c : classes) QVERIFY2(text.count(QString(c) + u" 类图书"_s) >= 2, qPrintable(QString(c)));
}

// Steps are 1, 2 or 5 times a power of ten. A maximum of 230 takes 50, so five steps reach 250; 9
// takes 2 and reaches 10. With no loans the step is still 1, so an axis never has to advance by
// zero.
void TestFrmstats::niceTicks_data()
{
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("step");
    QTest::newRow("nothing") << qint64(0) << qint64(1);
    QTest::newRow("3") << qint64(3) << qint64(1);
    QTest::newRow("9") << qint64(9) << qint64(2);
    QTest::newRow("48") << qint64(48) << qint64(10);
    QTest::newRow("230") << qint64(230) << qint64(50);
    QTest::newRow("100000") << qint64(100000) << qint64(20000);
}

void TestFrmstats::niceTicks()
{
    QFETCH(qint64, max);
    QFETCH(qint64, step);
    QCOMPARE(chart::niceStep(max), step);
}

QTEST_MAIN(TestFrmstats)
#include "test_frmstats.moc"
