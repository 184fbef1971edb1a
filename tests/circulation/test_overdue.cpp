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

#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {
const QDate kToday = QDate::currentDate();

void loan(TestLibrary& lib, const QString& reader, const QString& name, const QString& book, const QString& title,
          int dueInDays)
{
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, ?, ?, ?)"_qs,
             {reader, name, book, title, values::formatDate(kToday.addDays(dueInDays - 14)),
              values::formatDate(kToday.addDays(dueInDays))});
}

// Due yesterday, today, tomorrow and long ago; one borrower's row is gone.
void fixture(TestLibrary& lib)
{
    lib.addReaderCategory(u"学生"_qs, 5, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    lib.exec(u"update 读者信息 set 电话号码 = '010-1234' where 读者编号 = 'R1'"_qs);
    lib.addReader(u"R2"_qs, u"<b>李四</b>"_qs, u"学生"_qs);
    loan(lib, u"R1"_qs, u"张三"_qs, u"B1"_qs, u"昨天到期"_qs, -1);
    loan(lib, u"R1"_qs, u"张三"_qs, u"B2"_qs, u"今天到期"_qs, 0);
    loan(lib, u"R2"_qs, u"<b>李四</b>"_qs, u"B3"_qs, u"明天到期"_qs, 1);
    loan(lib, u"R2"_qs, u"<b>李四</b>"_qs, u"B4"_qs, u"=逾期很久"_qs, -30);
    loan(lib, u"R9"_qs, u"王五（已注销）"_qs, u"B5"_qs, u"没有读者"_qs, -3);
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(u"pdftotext"_qs, {u"-layout"_qs, pdf, u"-"_qs});
    if (!p.waitForFinished(30000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

class TestOverdue : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup() { filechooser::setHook({}); }
    void list();
    void screenAndExport();
    void noticesToPdf();
};

void TestOverdue::list()
{
    TestLibrary lib;
    fixture(lib);
    QStringList got;
    for (const auto& l : overdue::list(lib.conn(), kToday)) got << overdue::fields(l).join(u'|');
    const auto d = [](int days) { return values::formatDate(kToday.addDays(days)); };
    QCOMPARE(got, (QStringList{
                      u"R2|<b>李四</b>|电话|B4|=逾期很久|%1|%2|30"_qs.arg(d(-44), d(-30)),
                      u"R9|王五（已注销）||B5|没有读者|%1|%2|3"_qs.arg(d(-17), d(-3)),
                      u"R1|张三|010-1234|B1|昨天到期|%1|%2|1"_qs.arg(d(-15), d(-1)),
                  }));
    const auto notices = overdue::notices(overdue::list(lib.conn(), kToday));
    QCOMPARE(int(notices.size()), 3);
    QCOMPARE(notices[0].readerNo, u"R2"_qs);
    QCOMPARE(int(notices[0].loans.size()), 1);
}

void TestOverdue::screenAndExport()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmoverdue"_qs);
    QVERIFY(s);
    auto* label = s->findChild<QLabel*>(u"Label1"_qs);
    QCOMPARE(label->text(), u"共 3 条逾期记录"_qs);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    auto* grid = s->findChild<QTableWidget*>(u"DataGrid1"_qs);
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 1)->text(), u"<b>李四</b>"_qs);
    QCOMPARE(grid->item(0, 7)->text(), u"30"_qs);

    const QString file = lib.dir() + u"/late.csv"_qs;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return file; });
    s->findChild<QPushButton*>(u"Command1"_qs)->click();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    QVERIFY(bytes.startsWith(csv::kBom));
    const auto records = csv::parse(csv::decode(bytes).text);
    QCOMPARE(int(records.size()), 4);
    QCOMPARE(records[0].fields, overdue::columns());
    QCOMPARE(records[1].fields[4], u"'=逾期很久"_qs);
    QCOMPARE(boxes(rec).last(), u"P 已把 3 条逾期记录导出到“%1”。"_qs.arg(file));

    // An existing file is replaced only after asking.
    rec.clear();
    rec.answers = {false};
    lib.exec(u"delete from 借阅信息 where 书籍编号 = 'B5'"_qs);
    s->findChild<QPushButton*>(u"Command1"_qs)->click();
    QCOMPARE(boxes(rec), QStringList{u"Q 文件“%1”已经存在。要替换它吗？"_qs.arg(file)});
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), bytes);
}

void TestOverdue::noticesToPdf()
{
    TestLibrary lib;
    fixture(lib);
    MessageRecorder rec;
    const QString pdf = lib.dir() + u"/notices.pdf"_qs;
    frmoverdue::setPrinterSetup([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    Screen* s = screens::open(u"frmoverdue"_qs);
    s->findChild<QPushButton*>(u"Command2"_qs)->click();
    QCOMPARE(boxes(rec), QStringList{u"P 已打印 3 位读者的催还单。"_qs});
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
    // One page per reader, in the order of the list.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 3);
    const QStringList expected[] = {
        {u"<b>李四</b>"_qs, u"R2"_qs, u"B4"_qs, u"=逾期很久"_qs, values::formatDate(kToday.addDays(-30))},
        {u"王五（已注销）"_qs, u"R9"_qs, u"B5"_qs, u"没有读者"_qs},
        {u"张三"_qs, u"R1"_qs, u"010-1234"_qs, u"B1"_qs, u"昨天到期"_qs},
    };
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(pages[i].contains(u"图书管理系统"_qs), qPrintable(pages[i]));
        QVERIFY(pages[i].contains(u"催还通知单"_qs));
        QVERIFY(pages[i].contains(values::formatDate(kToday)));
        for (const QString& piece : expected[i]) QVERIFY2(pages[i].contains(piece), qPrintable(piece + u"\n"_qs + pages[i]));
    }
    QVERIFY(!text.contains(u"今天到期"_qs));
    QVERIFY(!text.contains(u"明天到期"_qs));
    frmoverdue::setPrinterSetup([](QPrinter&, QWidget*) { return false; });
}

QTEST_MAIN(TestOverdue)
#include "test_overdue.moc"
