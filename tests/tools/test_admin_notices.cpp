// lendra-admin overdue --notices: the notices as a PDF file from the
// command line, run as the program itself, without a display.
#include "testlibrary.h"
#include "module1.h"
#include "settings.h"
#include "values.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Runs the overdue command with --notices as a child process that has no display to reach, and
// reads the PDF back as text to see which readers are on which page. Each case builds its own
// library, adds overdue loans with loan(), closes this process's connection and only then starts
// the program. Output and error text come back joined, so the checks do not depend on which stream
// a message used. The refusals check exit codes and that no file is written or changed.
std::pair<int, QString> run(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // A desktop platform with no display to reach: the tool must not need one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LENDRA_ADMIN_PROGRAM), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Pages are separated by form feeds. SkipEmptyParts drops the empty piece after a closing one, but
// would also drop a page with no text at all, which then shows up as a wrong page count.
QStringList pdfPages(const QString& pdf) { return pdfText(pdf).split(u'\f', Qt::SkipEmptyParts); }

// A negative dueInDays makes the loan overdue: -10 means due ten days ago and lent 24 days ago.
// Only the loan row is written, with the reader's number also used as the name and no record added
// for the book.
void loan(TestLibrary& lib, const QString& reader, const QString& book, int dueInDays)
{
    const QDate today = QDate::currentDate();
    lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values (?, ?, ?, '书', ?, ?)"_s,
             {reader, reader, book, values::formatDate(today.addDays(dueInDays - 14)),
              values::formatDate(today.addDays(dueInDays))});
}
} // namespace

class TestAdminNotices : public QObject {
    Q_OBJECT
private slots:
    void notices_data();
    void notices();
    void refusals();
};

void TestAdminNotices::notices_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("pages"); // readers on each page, in order
    // Expects the same pages as the next row, which makes page the default layout.
    QTest::newRow("one per page") << QStringList{} << QStringList{u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s};
    QTest::newRow("page, named") << QStringList{u"--layout"_s, u"page"_s}
                                 << QStringList{u"R1"_s, u"R2"_s, u"R3"_s, u"R4"_s};
    // Three slips fit on a page, so the fourth reader starts a second one.
    QTest::newRow("slips") << QStringList{u"--layout"_s, u"slips"_s} << QStringList{u"R1 R2 R3"_s, u"R4"_s};
    // 三年2班 comes before 三年10班, so the numbers inside the names count as numbers; plain text order
    // would put 10 first. Each unit also starts a new page, or R1 would follow R2 and R4 on the
    // first.
    QTest::newRow("slips by 工作单位") << QStringList{u"--layout"_s, u"slips"_s, u"--group-by"_s, u"工作单位"_s}
                                       << QStringList{u"R2 R4"_s, u"R1 R3"_s};
}

void TestAdminNotices::notices()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, pages);
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 5, 2);
    // The units alternate, so grouping has to reorder the readers and cannot pass by keeping R1 to
    // R4 as they are.
    const QString units[] = {u"三年10班"_s, u"三年2班"_s, u"三年10班"_s, u"三年2班"_s};
    for (int i = 0; i < 4; ++i) {
        const QString r = u"R%1"_s.arg(i + 1);
        lib.addReader(r, r, u"学生"_s);
        lib.exec(u"update 读者信息 set 工作单位 = ? where 读者编号 = ?"_s, {units[i], r});
        // R1 is ten days overdue, R4 seven, and each has a book named after the reader, such as
        // R1-B, which the page check searches for.
        loan(lib, r, r + u"-B"_s, -10 + i);
    }
    // The letterhead from the library's settings.
    settings::set(lib.conn(), settings::kLibraryName, u"第一中学图书馆"_s);
    settings::set(lib.conn(), settings::kPhone, u"010-8888"_s);
    Module1::db_conn.close();

    const auto r = run(lib.dir(), QStringList{u"overdue"_s, u"--notices"_s, u"催还单.pdf"_s} + options);
    QCOMPARE(r.first, 0);
    QVERIFY2(r.second.contains(u"已把 4 位读者的催还单（%1 页）写入“催还单.pdf”。"_s.arg(pages.size())), qPrintable(r.second));
    const QStringList got = pdfPages(lib.dir() + u"/催还单.pdf"_s);
    QCOMPARE(got.size(), pages.size());
    for (int i = 0; i < got.size(); ++i) {
        QVERIFY2(got[i].contains(u"第一中学图书馆"_s) && got[i].contains(u"电话：010-8888"_s), qPrintable(got[i]));
        // No address was set above, so its label must not be printed with nothing behind it.
        QVERIFY(!got[i].contains(u"地址"_s) && !got[i].contains(u"图书管理系统"_s));
        // Each reader's book must be found further on than the one before, which checks the order
        // as well as the presence. Starting at -1 allows a match at the very beginning.
        qsizetype at = -1;
        for (const QString& reader : pages[i].split(u' ')) {
            const auto next = got[i].indexOf(reader + u"-B"_s);
            QVERIFY2(next > at, qPrintable(reader + u"\n"_s + got[i]));
            at = next;
        }
    }
}

void TestAdminNotices::refusals()
{
    {
        // Nothing overdue: nothing written.
        TestLibrary empty;
        Module1::db_conn.close();
        // Having nothing to do is no error: the exit code is 0, unlike the 2 and 64 below.
        const auto r = run(empty.dir(), {u"overdue"_s, u"--notices"_s, u"n.pdf"_s});
        QCOMPARE(r.first, 0);
        QVERIFY2(r.second.contains(u"没有逾期未还的借阅"_s), qPrintable(r.second));
        QVERIFY(!QFile::exists(empty.dir() + u"/n.pdf"_s));
    }
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 5, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // One overdue loan, so that the refusals below cannot come from having nothing to print.
    loan(lib, u"R1"_s, u"B1"_s, -1);
    Module1::db_conn.close();
    QFile f(lib.dir() + u"/n.pdf"_s);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("mine");
    f.close();
    auto r = run(lib.dir(), {u"overdue"_s, u"--notices"_s, u"n.pdf"_s});
    QCOMPARE(r.first, 2);
    QVERIFY2(r.second.contains(u"已经存在"_s), qPrintable(r.second));
    // The file that was there keeps its contents, byte for byte.
    QCOMPARE(fileBytes(lib.dir() + u"/n.pdf"_s), QByteArray("mine"));

    // In turn: no file name, an unknown layout, a column that cannot be grouped by, and --notices
    // together with --csv. These are usage errors with exit code 64, whereas the existing file
    // above gave 2.
    for (const QStringList& bad : {QStringList{u"--notices"_s}, QStringList{u"--notices"_s, u"m.pdf"_s, u"--layout"_s, u"a5"_s},
                                   QStringList{u"--notices"_s, u"m.pdf"_s, u"--group-by"_s, u"读者类别"_s},
                                   QStringList{u"--notices"_s, u"m.pdf"_s, u"--csv"_s, u"m.csv"_s}}) {
        r = run(lib.dir(), QStringList{u"overdue"_s} + bad);
        QVERIFY2(r.first == 64, qPrintable(bad.join(u' ') + u"\n"_s + r.second));
        QVERIFY(r.second.contains(u"用法"_s));
    }
    QVERIFY(!QFile::exists(lib.dir() + u"/m.pdf"_s));
    QVERIFY(!QFile::exists(lib.dir() + u"/m.csv"_s));
}

QTEST_MAIN(TestAdminNotices)
#include "test_admin_notices.moc"
