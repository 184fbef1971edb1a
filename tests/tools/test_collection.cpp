// The collection in shelf order and as the bureau counts it: the shelf
// list against a hand-ordered list, the class report against a count made
// here, prices as catalogues write them, the CSV files and the workbook
// read back by another program, the next 种次号.
#include "books.h"
#include "collection.h"
#include "price.h"
#include "testlibrary.h"
#include "withdrawals.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Copies of titles with call numbers (two copies of I247.5/12), one book
// without a title's call number, a withdrawn one and a lent one.
void collectionOf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"科技"_s, u"02"_s);
    struct B {
        const char16_t *no, *title, *category, *callNo, *price, *registered;
    };
    const B all[] = {
        {u"B1", u"三体", u"文学", u"I247.5/12", u"CNY45.00", u"2025-09-01"},
        {u"B2", u"三体", u"文学", u"I247.5/12", u"45元", u"2026-03-01"},
        {u"B3", u"活着", u"文学", u"I247.5/2", u"￥23.5", u"2026-03-01"},
        {u"B4", u"红楼梦", u"文学", u"I242.4/1-2", u"", u"2026-04-01"},
        {u"B5", u"C 程序设计", u"科技", u"TP312C/7", u"三十元", u"2026-05-01"},
        {u"B6", u"机械原理", u"科技", u"TH11/1", u"12", u"2026-05-01"},
        {u"B7", u"无号之书", u"文学", u"", u"10.00", u"2026-06-01"},
        {u"B8", u"呐喊", u"文学", u"I210.6/3", u"8.5", u"2026-06-01"},
    };
    for (const B& b : all) {
        books::Extra extra;
        extra.details.callNumber = QString::fromUtf16(b.callNo);
        extra.details.price = QString::fromUtf16(b.price);
        books::add(lib.conn(),
                   {QString::fromUtf16(b.no), QString::fromUtf16(b.title), QString::fromUtf16(b.category), u"某"_s,
                    u"某社"_s, u"2020-01-01"_s, QString::fromUtf16(b.registered), u"否"_s},
                   extra);
    }
    withdrawals::withdraw(lib.conn(), u"B8"_s, u"剔除"_s, QString(), QDate(2026, 12, 1));
    lib.exec(u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B3'"_s);
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReaderCategory(u"教师"_s, 5, 4);
    for (const char* r : {"S1", "S2", "S3"}) lib.addReader(QString::fromLatin1(r), u"某"_s, u"学生"_s);
    lib.addReader(u"T1"_s, u"某"_s, u"教师"_s);
}

QStringList shelf(const std::vector<collection::ShelfRow>& rows)
{
    QStringList out;
    for (const auto& r : rows) out << r.bookNo + u' ' + r.state;
    return out;
}
} // namespace

class TestCollection : public QObject {
    Q_OBJECT
private slots:
    void prices_data();
    void prices();
    void shelfList();
    void bureauCounts();
    void filesAndWorkbook();
    void pdfWithChosenPupils();
};

void TestCollection::prices_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cents"); // -1: does not read
    QTest::newRow("plain") << u"45"_s << qint64(4500);
    QTest::newRow("CNY") << u"CNY45.00"_s << qint64(4500);
    QTest::newRow("yuan") << u"45元"_s << qint64(4500);
    QTest::newRow("sign") << u"￥45"_s << qint64(4500);
    QTest::newRow("one decimal") << u"23.5"_s << qint64(2350);
    QTest::newRow("full width") << u"ＣＮＹ４５．５０"_s << qint64(4550);
    QTest::newRow("words") << u"三十元"_s << qint64(-1);
    QTest::newRow("three decimals") << u"1.234"_s << qint64(-1);
    QTest::newRow("empty") << QString() << qint64(-1);
    QTest::newRow("two dots") << u"1.2.3"_s << qint64(-1);
}

void TestCollection::prices()
{
    QFETCH(QString, text);
    QFETCH(qint64, cents);
    const std::optional<qint64> got = price::cents(text);
    QCOMPARE(got.value_or(-1), cents);
}

void TestCollection::shelfList()
{
    TestLibrary lib;
    collectionOf(lib);
    QCOMPARE(shelf(collection::shelfList(lib.conn(), {})),
             (QStringList{u"B8 已注销"_s, u"B4 在架"_s, u"B3 借出"_s, u"B1 在架"_s, u"B2 在架"_s, u"B6 在架"_s,
                          u"B5 在架"_s, u"B7 在架"_s}));
    QCOMPARE(shelf(collection::shelfList(lib.conn(), {u"科技"_s, {}, {}})), (QStringList{u"B6 在架"_s, u"B5 在架"_s}));
    QCOMPARE(shelf(collection::shelfList(lib.conn(), {{}, u"I242"_s, u"I247.5/12"_s})),
             (QStringList{u"B4 在架"_s, u"B3 借出"_s, u"B1 在架"_s, u"B2 在架"_s}));
    // A title's class is read off its call number when nothing else gave one.
    QCOMPARE(lib.dump(u"select 分类号 from 书目 where 索书号 in ('I247.5/12', 'TP312C/7', '') order by 书目编号"_s),
             u"I247.5\nTP312C\n"_s);
    QCOMPARE(collection::nextCallNumber(lib.conn(), u"I247.5"_s), u"I247.5/13"_s);
    QCOMPARE(collection::nextCallNumber(lib.conn(), u"ｉ２１０.6"_s), u"I210.6/4"_s);
    QCOMPARE(collection::nextCallNumber(lib.conn(), u"K825"_s), u"K825/1"_s);
    QVERIFY_THROWS_EXCEPTION(DbError, collection::nextCallNumber(lib.conn(), u"小说"_s));
}

// Counted here by hand from the books above: I holds 三体 (2 copies),
// 活着, 红楼梦 and 呐喊; T holds TP and TH; B7 has no call number.
void TestCollection::bureauCounts()
{
    TestLibrary lib;
    collectionOf(lib);
    collection::BureauOptions options;
    options.pupilCategories = {u"学生"_s};
    options.copiesOver = 1;
    options.unlentYears = 2;
    options.publishedBefore = 2021;
    // B4 was lent three years ago, B6 last year: B6 is no candidate.
    lib.exec(u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, 借出经办, 归还经办) values (1, 'S1', '某', 'B4', '红楼梦', '2024-01-02', '2024-01-16', '2024-01-10', 0, 'admin', 'admin')"_s);
    lib.exec(u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, 借出经办, 归还经办) values (2, 'S1', '某', 'B6', '机械原理', '2026-01-02', '2026-01-16', '2026-01-10', 0, 'admin', 'admin')"_s);
    lib.exec(u"update 书籍信息 set 出版日期 = '2022-05-01' where 书籍编号 = 'B7'"_s);
    const collection::Bureau b = collection::bureau(lib.conn(), options, QDate(2027, 1, 5));
    QStringList classes;
    for (const auto& c : b.classes)
        classes << u"%1 %2 %3 %4 %5"_s.arg(c.code).arg(c.titles).arg(c.copies).arg(price::yuan(c.cents)).arg(c.unpriced);
    QCOMPARE(classes, (QStringList{u"I 4 5 122.00 1"_s, u"T 2 2 12.00 1"_s, u"TH 1 1 12.00 0"_s,
                                   u"TP 1 1 0.00 1"_s, u"未分类 1 1 10.00 0"_s}));
    QCOMPARE(b.titles, qint64(7));
    QCOMPARE(b.copies, qint64(8));
    QStringList years;
    for (const auto& y : b.years) years << u"%1 %2 %3"_s.arg(y.year).arg(y.titles).arg(y.copies);
    QCOMPARE(years, (QStringList{u"2025 1 1"_s, u"2026 7 7"_s}));
    QCOMPARE(b.pupils, qint64(3));
    QCOMPARE(b.perPupil(), u"2.67"_s);
    QCOMPARE(int(b.manyCopies.size()), 1);
    QCOMPARE(b.manyCopies[0].name + QString::number(b.manyCopies[0].copies), u"三体2"_s);
    // Published before 2021, not lent since 2025-01-05, not withdrawn (B8), in shelf order.
    QStringList weed;
    for (const auto& w : b.weeding) weed << w.bookNo + u' ' + w.lastLent;
    QCOMPARE(weed, (QStringList{u"B4 2024-01-02"_s, u"B3 "_s, u"B1 "_s, u"B2 "_s, u"B5 "_s}));
}

// The files a bureau gets: three CSV files, and a workbook that another
// program (openpyxl) reads back sheet by sheet.
void TestCollection::filesAndWorkbook()
{
    TestLibrary lib;
    collectionOf(lib);
    const ProgramRun run = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM),
                                      {u"stats"_s, u"--clc"_s, u"--pupils"_s, u"学生"_s, u"--csv"_s, u"局报表"_s,
                                       u"--xlsx"_s, u"局报表.xlsx"_s},
                                      lib.dir());
    QCOMPARE(run.code, 0);
    const QString csvText = QString::fromUtf8(fileBytes(QDir(lib.dir()).filePath(u"局报表/中图法分类.csv"_s)).mid(3));
    QVERIFY2(csvText.startsWith(u"分类号,类名,种数,册数,金额,无价格册数\r\nI,文学,4,5,122.00,1\r\n"_s), qPrintable(csvText));
    QVERIFY(QFile::exists(QDir(lib.dir()).filePath(u"局报表/年度新增.csv"_s)));
    QVERIFY(QFile::exists(QDir(lib.dir()).filePath(u"局报表/生均藏书.csv"_s)));
    // Debian's python3, which python3-openpyxl installs into (another one may come first on PATH).
    const QString python = QFile::exists(u"/usr/bin/python3"_s) ? u"/usr/bin/python3"_s
                                                                 : QStandardPaths::findExecutable(u"python3"_s);
    QVERIFY(!python.isEmpty());
    QProcess p;
    p.setWorkingDirectory(lib.dir());
    p.start(python, {u"-c"_s, u"import openpyxl\n"
                               "wb = openpyxl.load_workbook('局报表.xlsx')\n"
                               "for ws in wb.worksheets:\n"
                               "    print(ws.title, ws.cell(1, 1).value.split('　')[1], [c.value for c in ws[4]])\n"_s});
    QVERIFY(p.waitForFinished(30000));
    const QString got = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
    QCOMPARE(got, u"中图法分类 中图法分类 ['I', '文学', 4, 5, 122, 1]\n"
                  "年度新增 年度新增 [2025, 1, 1, 45]\n"
                  "生均藏书 生均藏书 [8, 3, 2.67, '学生']\n"
                  "复本 复本 [None, None, None, None]\n"
                  "剔旧候选 剔旧候选 [None, None, None, None, None]\n"_s);
}

// On paper, from the command: the tables as the files hold them, with the
// pupils the statistics screen chose when --pupils is not given.
void TestCollection::pdfWithChosenPupils()
{
    TestLibrary lib;
    collectionOf(lib);
    collection::setPupilCategories(lib.conn(), {u"学生"_s, u"教师"_s});
    lib.exec(u"insert into 系统设置 (名称, 值) values ('图书馆名称', '实验小学图书馆')"_s);
    const QStringList args{u"stats"_s, u"--clc"_s, u"--pdf"_s, u"局报表.pdf"_s};
    const ProgramRun run = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, lib.dir());
    QVERIFY2(run.code == 0, qPrintable(run.out));
    const QString text = pdfText(QDir(lib.dir()).filePath(u"局报表.pdf"_s));
    // pdftotext spaces the columns as it likes.
    const QString packed = QString(text).remove(u' ');
    for (const QString& s : {u"实验小学图书馆藏书统计"_s, u"中图法分类"_s, u"I文学45122.001"_s, u"年度新增"_s,
                             u"8 4 2.00 学生、教师"_s.remove(u' '), u"复本（多于3册的书目）"_s, u"剔旧候选"_s,
                             u"第1页共1页"_s})
        QVERIFY2(packed.contains(s), qPrintable(s + u"\n"_s + text));
    // An existing file is kept unless --force.
    const QByteArray before = fileBytes(QDir(lib.dir()).filePath(u"局报表.pdf"_s));
    QVERIFY(runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, lib.dir()).code != 0);
    QCOMPARE(fileBytes(QDir(lib.dir()).filePath(u"局报表.pdf"_s)), before);
    // --pupils still overrides the choice.
    const ProgramRun given = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"stats"_s, u"--clc"_s, u"--pupils"_s, u"教师"_s}, lib.dir());
    QVERIFY2(given.out.contains(u"藏书册数\t学生人数\t生均藏书\n8\t1\t8.00"_s), qPrintable(given.out));
}

QTEST_GUILESS_MAIN(TestCollection)
#include "test_collection.moc"
