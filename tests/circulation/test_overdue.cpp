// The overdue list: which loans are late, the screen, its CSV and the
// printed notices (to a PDF file, read back with pdftotext).
#include "all_screens.h"
#include "csv.h"
#include "filechooser.h"
#include "frmoverdue.h"
#include "notices.h"
#include "overdue.h"
#include "screens.h"
#include "testlibrary.h"
#include "values.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Taken once, so that the fixture's dates and the expected dates are counted from the same day.
const QDate kToday = QDate::currentDate();

// Writes the loan row directly instead of lending, so the due date can lie in the past and the
// reader need not exist. The loan date is set 14 days before the due date: dueInDays -1 gives a
// loan made 15 days ago. Book flags and reader counts stay untouched.
void loan(TestLibrary& lib, const QString& reader, const QString& name, const QString& book, const QString& title,
          int dueInDays)
{
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)"_s,
             {reader, name, book, title, values::formatDate(kToday.addDays(dueInDays - 14)),
              values::formatDate(kToday.addDays(dueInDays))});
}

// Due yesterday, today, tomorrow and long ago; one borrower's row is gone.
void fixture(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.exec(u"update 读者信息 set 电话号码 = '010-1234', 工作单位 = '三年10班' where 读者编号 = 'R1'"_s);
    // The name holds markup, so that a place which renders rich text instead of showing the
    // characters as they are would be noticed.
    lib.addReader(u"R2"_s, u"<b>李四</b>"_s, u"学生"_s);
    lib.exec(u"update 读者信息 set 工作单位 = '三年2班' where 读者编号 = 'R2'"_s);
    loan(lib, u"R1"_s, u"张三"_s, u"B1"_s, u"昨天到期"_s, -1);
    loan(lib, u"R1"_s, u"张三"_s, u"B2"_s, u"今天到期"_s, 0);
    loan(lib, u"R2"_s, u"<b>李四</b>"_s, u"B3"_s, u"明天到期"_s, 1);
    // The leading equals sign matters for the export, where a spreadsheet would take such a field
    // for a formula.
    loan(lib, u"R2"_s, u"<b>李四</b>"_s, u"B4"_s, u"=逾期很久"_s, -30);
    // R9 has no reader row, so the name can only come from the loan itself, and phone and unit
    // stay empty in the list.
    loan(lib, u"R9"_s, u"王五（已注销）"_s, u"B5"_s, u"没有读者"_s, -3);
}
} // namespace

class TestOverdue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    // Runs after each test function, also after a failed one. The hook set in screenAndExport
    // refers to a local variable there and must not outlive it.
    void cleanup() { filechooser::setHook({}); }
    void list();
    void screenAndExport();
    void noticesToPdf_data();
    void noticesToPdf();
};

void TestOverdue::list()
{
    TestLibrary lib;
    fixture(lib);
    QStringList got;
    for (const auto& l : overdue::list(lib.conn(), kToday)) got << overdue::fields(l).join(u'|');
    const auto d = [](int days) { return values::formatDate(kToday.addDays(days)); };
    // The longest overdue comes first: 30, 3 and 1 days. The loans due today and tomorrow are
    // missing, because a loan is late only from the day after its due date. For B4 the loan date
    // is 30 + 14 = 44 days back.
    QCOMPARE(got, (QStringList{
                      u"R2|<b>李四</b>|电话|B4|=逾期很久|%1|%2|30|三年2班"_s.arg(d(-44), d(-30)),
                      u"R9|王五（已注销）||B5|没有读者|%1|%2|3|"_s.arg(d(-17), d(-3)),
                      u"R1|张三|010-1234|B1|昨天到期|%1|%2|1|三年10班"_s.arg(d(-15), d(-1)),
                  }));
    // One notice is made for each reader with a late loan. R2 has two loans, but B3 is due
    // tomorrow, so that notice carries only B4.
    const auto notices = overdue::notices(overdue::list(lib.conn(), kToday));
    QCOMPARE(int(notices.size()), 3);
    QCOMPARE(notices[0].readerNo, u"R2"_s);
    QCOMPARE(notices[0].unit, u"三年2班"_s);
    QCOMPARE(int(notices[0].loans.size()), 1);
}

void TestOverdue::screenAndExport()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmoverdue"_s);
    QVERIFY(s);
    auto* label = s->findChild<QLabel*>(u"Label1"_s);
    QCOMPARE(label->text(), u"共 3 条逾期记录"_s);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    auto* grid = s->findChild<QTableWidget*>(u"DataGrid1"_s);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 1)->text(), u"<b>李四</b>"_s);
    QCOMPARE(grid->item(0, 7)->text(), u"30"_s);
    QCOMPARE(grid->horizontalHeaderItem(8)->text(), u"工作单位"_s);

    // Sorted by 工作单位 as a class list reads (2班 before 10班), and by 逾期天数 as numbers.
    const auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, c)->text();
        return out;
    };
    // R9 has an empty unit and sorts first. Compared character by character, 三年10班 would come
    // before 三年2班, because 1 is less than 2, so the digits have to be compared as a number.
    grid->sortByColumn(8, Qt::AscendingOrder);
    QCOMPARE(column(0), (QStringList{u"R9"_s, u"R2"_s, u"R1"_s}));
    grid->sortByColumn(7, Qt::AscendingOrder);
    QCOMPARE(column(7), (QStringList{u"1"_s, u"3"_s, u"30"_s}));

    // 刷新 (F5) reads the list again and keeps the chosen order.
    loan(lib, u"R1"_s, u"张三"_s, u"B6"_s, u"新逾期"_s, -2);
    // The key goes to the focus widget, which exists only while one of the application's windows
    // is active, so the window must be active first.
    QApplication::setActiveWindow(s);
    QVERIFY(QTest::qWaitForWindowActive(s));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QCOMPARE(label->text(), u"共 4 条逾期记录"_s);
    QCOMPARE(column(7), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"30"_s}));
    // Taking B6 out again brings the list back to three rows, and the button is shown to read the
    // list again just as F5 does.
    lib.exec(u"delete from 借阅信息 where 书籍编号 = 'B6'"_s);
    s->findChild<QPushButton*>(u"Command4"_s)->click();
    QCOMPARE(grid->rowCount(), 3);
    // Puts B4, 30 days late, in the first row. The export checks below expect it as the first
    // record after the header.
    grid->sortByColumn(7, Qt::DescendingOrder);

    const QString file = lib.dir() + u"/late.csv"_s;
    // Answers the file choice with a fixed path, so no dialog opens and waits for a user.
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return file; });
    s->findChild<QPushButton*>(u"Command1"_s)->click();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QVERIFY(bytes.startsWith(csv::kBom));
    const auto records = csv::parse(csv::decode(bytes).text);
    // One header record and three loans.
    QCOMPARE(int(records.size()), 4);
    QCOMPARE(records[0].fields, overdue::columns());
    // The exported title gets a leading apostrophe so that a spreadsheet reads it as text. The
    // grid and the list keep the title without it.
    QCOMPARE(records[1].fields[4], u"'=逾期很久"_s);
    QCOMPARE(records[1].fields[8], u"三年2班"_s);
    QCOMPARE(boxes(rec).last(), u"P 已把 3 条逾期记录导出到“%1”。"_s.arg(file));

    // An existing file is replaced only after asking.
    rec.clear();
    rec.answers = {false};
    // With B5 gone, a list read afresh would no longer match the exported file, so the byte
    // comparison below would also notice a file rewritten from new data.
    lib.exec(u"delete from 借阅信息 where 书籍编号 = 'B5'"_s);
    s->findChild<QPushButton*>(u"Command1"_s)->click();
    QCOMPARE(boxes(rec), QStringList{u"Q 文件“%1”已经存在。要替换它吗？"_s.arg(file)});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void TestOverdue::noticesToPdf_data()
{
    QTest::addColumn<int>("layout"); // Combo1's row
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QStringList>("pages"); // the readers on each page, space-separated
    // Without grouping, the readers keep the order of the overdue list, longest overdue first.
    QTest::newRow("one per page") << 0 << false << QStringList{u"R2"_s, u"R9"_s, u"R1"_s};
    QTest::newRow("slips") << 1 << false << QStringList{u"R2 R9 R1"_s};
    // Each unit starts a new page, so three slips that would fit on one page take three. 2班 comes
    // before 10班, and R9 without a unit comes last here, while the grid's ascending sort puts it
    // first.
    QTest::newRow("slips by 工作单位") << 1 << true << QStringList{u"R2"_s, u"R1"_s, u"R9"_s};
}

void TestOverdue::noticesToPdf()
{
    QFETCH(int, layout);
    QFETCH(bool, grouped);
    QFETCH(QStringList, pages);
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    const QString pdf = lib.dir() + u"/notices.pdf"_s;
    // Stands in for the printer dialog: it sends the output to a PDF file and returns true to let
    // the printing go on.
    frmoverdue::setPrinterSetup([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Screen* s = screens::open(u"frmoverdue"_s);
    auto* combo = s->findChild<QComboBox*>(u"Combo1"_s);
    QCOMPARE(s->findChild<QLabel*>(u"Label2"_s)->buddy(), combo);
    combo->setCurrentIndex(layout);
    s->findChild<QCheckBox*>(u"Check1"_s)->setChecked(grouped);
    s->findChild<QPushButton*>(u"Command2"_s)->click();
    // The reader count is 3 in every layout. Only the page count changes: 3, 1 and 3 for the three
    // data rows.
    QCOMPARE(boxes(rec), QStringList{u"P 已打印 3 位读者的催还单，共 %1 页。"_s.arg(pages.size())});
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
    // pdftotext ends each page with a form feed, so the split leaves an empty piece after the last
    // page, which is dropped.
    const QStringList got = text.split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(got.size(), pages.size());
    const QHash<QString, QStringList> expected = {
        {u"R2"_s, {u"<b>李四</b>"_s, u"三年2班"_s, u"B4"_s, u"=逾期很久"_s, values::formatDate(kToday.addDays(-30))}},
        {u"R9"_s, {u"王五（已注销）"_s, u"B5"_s, u"没有读者"_s}},
        {u"R1"_s, {u"张三"_s, u"三年10班"_s, u"010-1234"_s, u"B1"_s, u"昨天到期"_s}},
    };
    for (int i = 0; i < got.size(); ++i) {
        const QString& page = got[i];
        QVERIFY2(page.contains(u"图书管理系统"_s), qPrintable(page));
        QVERIFY(page.contains(u"催还通知单"_s));
        QVERIFY(page.contains(values::formatDate(kToday)));
        const QStringList readers = pages[i].split(u' ');
        // Starting at -1 accepts a match at position 0 and still rejects a missing reader, because
        // indexOf then returns -1 and -1 is not greater than -1. On a shared page each reader must
        // also stand after the one before.
        int at = -1;
        for (const QString& r : readers) {
            const auto next = page.indexOf(u"读者编号："_s + r);
            QVERIFY2(next > at, qPrintable(r + u"\n"_s + page)); // there, and in this order
            at = next;
            for (const QString& piece : expected[r]) QVERIFY2(page.contains(piece), qPrintable(piece + u"\n"_s + page));
        }
    }
    // Both titles belong to readers who do get a notice, R1 and R2, so this checks that their
    // loans which are not yet late are left off.
    QVERIFY(!text.contains(u"今天到期"_s));
    QVERIFY(!text.contains(u"明天到期"_s));
    // Replaces the setup that refers to the local path before that path goes out of scope. A setup
    // that returns false does not go on to print.
    frmoverdue::setPrinterSetup([](QPrinter&, QWidget*) { return false; });
}

QTEST_MAIN(TestOverdue)
#include "test_overdue.moc"
