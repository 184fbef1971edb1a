// Stocktake from a scanner's dump: parsing, the warnings, the report's
// results, finishing with the missing books marked lost, the refusals,
// a scan killed at any moment (all of the dump or none of it), and the
// report kept at the end, listed and printed again.
#include "lending.h"
#include "stocktake.h"
#include "testlibrary.h"
#include "withdrawals.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <algorithm>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;

// Runs a stocktake from start to kept report, in two ways: through the admin program as a separate
// process, and through the stocktake functions called directly. Tests that use the program build a
// library, close their own connection, run one command at a time and read its exit code, output
// and files, so the stored library is what carries state from one command to the next. Tests that
// call the functions keep the connection open and compare tables before and after. The _data
// methods supply the rows for the test of the same name, which builds everything afresh for each
// row.
class TestStocktake : public QObject {
    Q_OBJECT
private slots:
    void wholeRound();
    void reportOrder_data();
    void reportOrder();
    void refusals_data();
    void refusals();
    void killedScan();
    void desksAtOnce();
    void dumpAgreesWithScanBox();
    void actsOnTheNamedOne();
    void numbersNeverReused();
    void byteOrderMarksIgnored();
    void keptAtTheEnd();
    void keptRefused_data();
    void keptRefused();
};

namespace {
// The macro has to expand to a string literal, since QStringLiteral takes nothing else.
const QString kAdmin = QStringLiteral(LENDRA_ADMIN_PROGRAM);

// The stock that the expected numbers below are counted from: B1 to B3 on the shelf, B4 lent to
// R1, B5 withdrawn, and T1 in a second category. A stocktake of 文学 therefore expects 3 books. The
// connection is left open, so a test that goes on to run the program closes it first.
void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"科技"_s, u"02"_s);
    for (const char* no : {"B1", "B2", "B3", "B4", "B5"}) lib.addBook(QString::fromLatin1(no), u"书"_s + QLatin1String(no));
    lib.addBook(u"T1"_s, u"科技书"_s, u"科技"_s);
    lib.addReaderCategory(u"学生"_s, 5, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.conn().setUser(u"lib"_s);
    QCOMPARE(lending::lend(lib.conn(), u"B4"_s, u"R1"_s, QDate(2027, 1, 1)).outcome, lending::LendOutcome::Lent);
    withdrawals::withdraw(lib.conn(), u"B5"_s, u"剔除"_s, {}, QDate(2027, 1, 2));
}

// The file is closed when f goes out of scope, so the bytes are on their way out of this process
// before the caller starts a program that reads them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

// The report's rows, each result on its own, in the order asked for.
void TestStocktake::reportOrder_data()
{
    QTest::addColumn<QStringList>("order"); // the command's --order, if any
    QTest::addColumn<QStringList>("rows");  // 结果 书籍编号 (索书号 when listed)
    // Without --order only the missing books follow the shelves; the lent ones stay by number, L1
    // before L2. Digits in a call number compare as numbers: I247.5/2 comes before I247.5/120,
    // although as plain text "1" sorts before "2". N3 has no call number and goes last.
    QTest::newRow("未找到 along the shelves") << QStringList{}
        << QStringList{u"未找到 N4"_s, u"未找到 N2"_s, u"未找到 N1"_s, u"未找到 N3"_s, u"借出中 L1"_s, u"借出中 L2"_s};
    QTest::newRow("by number") << QStringList{u"--order"_s, u"number"_s}
        << QStringList{u"未找到 N1"_s, u"未找到 N2"_s, u"未找到 N3"_s, u"未找到 N4"_s, u"借出中 L1"_s, u"借出中 L2"_s};
    // Sorting happens inside each result, never across them: L2 at A1/1 still follows all the
    // missing books, but now precedes L1 at Z1/1. The two spaces before N3 are its empty call
    // number column.
    QTest::newRow("every result along the shelves") << QStringList{u"--order"_s, u"shelf"_s}
        << QStringList{u"未找到 I247/9 N4"_s, u"未找到 I247.5/2 N2"_s, u"未找到 I247.5/120 N1"_s, u"未找到  N3"_s,
                       u"借出中 A1/1 L2"_s, u"借出中 Z1/1 L1"_s};
}

void TestStocktake::reportOrder()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, rows);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addReaderCategory(u"学生"_s, 5, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    // The books are added in an order that matches none of the expected shelf orders, so a report
    // that merely kept the order of entry would fail.
    for (const auto& [no, callNumber] : {std::pair{u"N1"_s, u"I247.5/120"_s}, {u"N2"_s, u"I247.5/2"_s}, {u"N3"_s, QString()},
                                         {u"N4"_s, u"I247/9"_s}, {u"L1"_s, u"Z1/1"_s}, {u"L2"_s, u"A1/1"_s}}) {
        lib.addBook(no, u"书"_s + no);
        // The call number belongs to the 书目 record, not to the copy, so the update goes from the
        // book number through 书目复本 to the record it hangs on.
        lib.exec(u"update 书目 set 索书号 = ? where 书目编号 = (select 书目编号 from 书目复本 where 书籍编号 = ?)"_s,
                 {callNumber, no});
    }
    lib.conn().setUser(u"lib"_s);
    for (const QString& no : {u"L1"_s, u"L2"_s})
        QCOMPARE(lending::lend(lib.conn(), no, u"R1"_s, QDate(2027, 1, 1)).outcome, lending::LendOutcome::Lent);
    lib.conn().close();
    QCOMPARE(runProgram(kAdmin, {u"stocktake"_s, u"start"_s}, lib.dir()).code, 0);
    // L1 and L2 are scanned while on loan and so come out as 借出中. N1 to N4 are left out of the
    // dump, which makes them 未找到.
    writeFile(lib.dir() + u"/dump.txt"_s, "L1\nL2\n");
    QCOMPARE(runProgram(kAdmin, {u"stocktake"_s, u"scan"_s, u"dump.txt"_s}, lib.dir()).code, 0);
    const ProgramRun r = runProgram(kAdmin, QStringList{u"stocktake"_s, u"report"_s} + order, lib.dir());
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QStringList got;
    // With --order shelf the call number is printed as the second column and pushes the book
    // number to the third, so the fields to pick depend on the order asked for.
    const bool shelfColumn = order.contains(u"shelf"_s);
    for (const QString& line : r.out.split(u'\n')) {
        const QStringList f = line.split(u'\t');
        // Headings and the summary share the output with the rows; the field count and the result
        // word in the first field keep only the rows wanted here.
        if (f.size() >= 4 && (f[0] == u"未找到"_s || f[0] == u"借出中"_s))
            got << (shelfColumn ? f[0] + u' ' + f[1] + u' ' + f[2] : f[0] + u' ' + f[1]);
    }
    QCOMPARE(got, rows);
    // An order the command does not know must end in an error, not fall back to the default.
    QVERIFY(runProgram(kAdmin, {u"stocktake"_s, u"report"_s, u"--order"_s, u"author"_s}, lib.dir()).code != 0);
}

// One stocktake of 文学 taken through every command in turn: start, scan, report as CSV and PDF,
// finish, export. The order matters, as each step's expected counts rest on what the steps before
// it stored.
void TestStocktake::wholeRound()
{
    TestLibrary lib;
    shelf(lib);
    lib.conn().close();
    ProgramRun r = runProgram(kAdmin, {u"stocktake"_s, u"start"_s, u"--category"_s, u"文学"_s}, lib.dir());
    QCOMPARE(r.code, 0);
    // 应在架: B1–B3 (B4 lent, B5 withdrawn, T1 outside).
    QVERIFY2(r.out.contains(u"应在架 3，已扫描 0，未找到 3"_s), qPrintable(r.out));

    writeFile(lib.dir() + u"/dump.txt"_s, "\xEF\xBB\xBF" "B1\r\n\r\nB4\r\nB5\nT1\nX9\nB1\n" + QByteArray(70, 'A') +
                                               "\nB\x1b[2\n");
    r = runProgram(kAdmin, {u"stocktake"_s, u"scan"_s, u"dump.txt"_s}, lib.dir());
    QCOMPARE(r.code, 0);
    for (const QString& said : {u"B4：借出中"_s, u"B5：已注销（剔除）"_s, u"T1：范围外（科技）"_s, u"X9：编号不存在"_s,
                                u"B1：重复扫描"_s, u"跳过第 8 行"_s, u"跳过第 9 行"_s, u"已记入 5 个编号"_s,
                                u"应在架 3，已扫描 1，未找到 2"_s})
        QVERIFY2(r.out.contains(said), qPrintable(said + u"\n"_s + r.out));
    // The bad line is reported by its number; its escape character must not reach the terminal,
    // where it could start a control sequence.
    QVERIFY(!r.out.contains(u"\x1b"_s));

    r = runProgram(kAdmin, {u"stocktake"_s, u"report"_s, u"--csv"_s, u"r.csv"_s}, lib.dir());
    QCOMPARE(r.code, 0);
    QFile csv(lib.dir() + u"/r.csv"_s);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // B1 is missing from the rows because it was expected and found: the report lists only what
    // needs attention. Rows are grouped by result, and X9, being no book, has neither title nor
    // category.
    QCOMPARE(QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF)).split(u"\r\n"_s, Qt::SkipEmptyParts),
             (QStringList{u"结果,书籍编号,书名,类别"_s, u"未找到,B2,书B2,文学"_s, u"未找到,B3,书B3,文学"_s,
                          u"借出中,B4,书B4,文学"_s, u"已注销,B5,书B5,文学"_s, u"范围外,T1,科技书,科技"_s,
                          u"编号不存在,X9,,"_s}));

    // The same rows on paper, as the screen prints them.
    r = runProgram(kAdmin, {u"stocktake"_s, u"report"_s, u"--pdf"_s, u"r.pdf"_s}, lib.dir());
    QVERIFY2(r.code == 0 && r.out.contains(u"已把 6 行盘点结果写入“r.pdf”（1 页）"_s), qPrintable(r.out));
    QVERIFY(fileBytes(lib.dir() + u"/r.pdf"_s).startsWith("%PDF"));
    // By now r.pdf exists, and the very same command must fail.
    QVERIFY(runProgram(kAdmin, {u"stocktake"_s, u"report"_s, u"--pdf"_s, u"r.pdf"_s}, lib.dir()).code != 0);

    // Only the two expected books that were not scanned, B2 and B3, are withdrawn. B4 on loan, B5
    // already withdrawn and T1 outside the range are left as they are.
    r = runProgram(kAdmin, {u"stocktake"_s, u"finish"_s, u"--mark-missing"_s}, lib.dir());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"已把 2 本未找到的书按“遗失”注销"_s), qPrintable(r.out));
    // Without --id it names the open one it acted on.
    QVERIFY2(r.out.startsWith(u"盘点 1（"_s) && r.out.contains(u"盘点 1 已结束"_s), qPrintable(r.out));
    // The three tables export like the others: their columns, every row
    // (export reads library files only).
    if (!TestLibrary::onServer()) {
        // The last value is the number of data rows: 3 withdrawals (B5 from the fixture, B2 and B3
        // from the finish), 1 stocktake and the 5 scans stored above. The header adds one line to
        // each.
        for (const auto& [table, header, rows] : {std::tuple{u"图书注销"_s, u"书籍编号,注销原因,注销日期,经办,备注"_s, 3},
                                                  std::tuple{u"盘点"_s, u"盘点编号,开始时间,结束时间,范围,经办"_s, 1},
                                                  std::tuple{u"盘点记录"_s, u"盘点编号,书籍编号,扫描时间,经办"_s, 5}}) {
            r = runProgram(kAdmin, {u"export"_s, table, table + u".csv"_s}, lib.dir());
            QVERIFY2(r.code == 0, qPrintable(r.out));
            const QStringList lines = QString::fromUtf8(fileBytes(lib.dir() + u'/' + table + u".csv"_s))
                                          .remove(QChar(0xFEFF))
                                          .split(u"\r\n"_s, Qt::SkipEmptyParts);
            QCOMPARE(lines.value(0), header);
            QCOMPARE(lines.size(), rows + 1);
        }
    }
    // The connection was closed before the first command, so it is opened again to look at the
    // tables the program left behind.
    lib.conn().open(Connection::workingLibraryText());
    QCOMPARE(lib.dump(u"select 书籍编号, 注销原因 from 图书注销 order by 书籍编号"_s), u"B2|遗失\nB3|遗失\nB5|剔除"_s);
    QVERIFY(!stocktake::current(lib.conn()));
}

void TestStocktake::refusals_data()
{
    QTest::addColumn<QStringList>("before"); // run first, successfully
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");
    const QStringList start{u"stocktake"_s, u"start"_s};
    QTest::newRow("scan without one") << QStringList{} << QStringList{u"stocktake"_s, u"scan"_s, u"dump.txt"_s}
                                      << u"没有正在进行的盘点"_s;
    QTest::newRow("second start") << start << start << u"正在进行"_s;
    QTest::newRow("unknown category") << QStringList{} << (start + QStringList{u"--category"_s, u"诗歌"_s})
                                      << u"没有图书类别“诗歌”"_s;
    // The file begins with a good line, B1, and turns into invalid bytes after it; the whole file
    // is refused, not just its tail.
    QTest::newRow("not text") << start << QStringList{u"stocktake"_s, u"scan"_s, u"binary.bin"_s}
                              << u"不是 UTF-8 文本文件"_s;
    // The second line of long.txt holds 1001 characters, one more than is allowed.
    QTest::newRow("a line too long") << start << QStringList{u"stocktake"_s, u"scan"_s, u"long.txt"_s}
                                     << u"扫描文件“long.txt”第 2 行超过 1000 个字符"_s;
    // Reading /dev/zero never reaches an end or a line break, so the limit has to apply while a
    // line is still being read; a reader that first fetched the whole line would not return.
    QTest::newRow("a device without end") << start << QStringList{u"stocktake"_s, u"scan"_s, u"/dev/zero"_s}
                                          << u"第 1 行超过 1000 个字符"_s;
    // Each names the stocktake it acts on; stocktake 1 is the open one.
    const QString other = u"盘点 2 已经结束或被取消，现在进行的是盘点 1"_s;
    QTest::newRow("scan another") << start << QStringList{u"stocktake"_s, u"scan"_s, u"dump.txt"_s, u"--id"_s, u"2"_s}
                                  << other;
    QTest::newRow("finish another") << start
                                    << QStringList{u"stocktake"_s, u"finish"_s, u"--mark-missing"_s, u"--id"_s, u"2"_s}
                                    << other;
    QTest::newRow("cancel another") << start << QStringList{u"stocktake"_s, u"cancel"_s, u"--id"_s, u"2"_s} << other;
    // 一 means one but is not a digit, so the option is refused before any stocktake is looked up
    // by it.
    QTest::newRow("id not a number") << start << QStringList{u"stocktake"_s, u"cancel"_s, u"--id"_s, u"一"_s}
                                     << u"--id 要一个盘点编号"_s;
}

// Each row runs its optional first command, which must succeed, then the one that must fail with
// the given text and leave the library as it was.
void TestStocktake::refusals()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    TestLibrary lib;
    shelf(lib);
    lib.conn().close();
    writeFile(lib.dir() + u"/dump.txt"_s, "B1\n");
    // The length is given because the bytes contain a zero, at which a plain C string would end: 3
    // for "B1" and its line break, then 4 more.
    writeFile(lib.dir() + u"/binary.bin"_s, QByteArray("B1\n\xff\xfe\0\x01", 7));
    writeFile(lib.dir() + u"/long.txt"_s, "B1\n" + QByteArray(1001, 'B') + "\n");
    if (!before.isEmpty()) QCOMPARE(runProgram(kAdmin, before, lib.dir()).code, 0);
    // Taken after the first command, so that only changes made by the refused one would show. The
    // comparison below is left out on a server, where the library is not a file.
    const QByteArray digest = fileDigest(lib.file());
    const ProgramRun r = runProgram(kAdmin, args, lib.dir());
    QVERIFY(r.code != 0);
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
    if (!TestLibrary::onServer()) QCOMPARE(fileDigest(lib.file()), digest);
}

// SIGKILL at a moment during or right after a scan of 20,000 numbers: the
// next run sees either the whole dump or nothing of it, and scans again.
void TestStocktake::killedScan()
{
    if (TestLibrary::onServer()) QSKIP("a file test");
    TestLibrary lib;
    shelf(lib);
    lib.conn().close();
    QCOMPARE(runProgram(kAdmin, {u"stocktake"_s, u"start"_s}, lib.dir()).code, 0);
    QByteArray dump;
    for (int i = 0; i < 20000; ++i) dump += "N" + QByteArray::number(i) + "\n";
    writeFile(lib.dir() + u"/dump.txt"_s, dump);
    // The pauses, in milliseconds, spread the kill over different stages of the run. Which stage
    // each one hits depends on the machine, so the check below accepts both outcomes and rules out
    // only a count in between.
    for (int delay : {5, 40, 120, 400}) {
        QProcess p;
        p.setWorkingDirectory(lib.dir());
        p.start(kAdmin, {u"stocktake"_s, u"scan"_s, u"dump.txt"_s});
        QVERIFY(p.waitForStarted());
        QTest::qWait(delay);
        // Never kill(0): once the scan has ended there is no process, and 0
        // would be this test's whole process group.
        if (const qint64 pid = p.processId(); pid > 0) ::kill(pid_t(pid), SIGKILL);
        // Waits until the killed process is really gone, so that nothing is still writing when the
        // rows are counted.
        p.waitForFinished();
        Connection c;
        c.open(Connection::libraryText());
        const qint64 n = c.scalar(u"select count(*) from 盘点记录"_s).toLongLong();
        QVERIFY2(n == 0 || n == 20000, qPrintable(QString::number(n)));
        // Each round has to begin with no scans stored: otherwise, after a scan that got through,
        // the next would find only repeats and its count would prove nothing. It also lets the
        // last scan below store all 20,000.
        c.exec(u"delete from 盘点记录"_s);
    }
    // The stocktake started before the kills must still be open and take the full dump. Only the
    // end of the output is shown on failure, as none of these numbers is a book and the warnings
    // can run long.
    const ProgramRun r = runProgram(kAdmin, {u"stocktake"_s, u"scan"_s, u"dump.txt"_s}, lib.dir());
    QVERIFY2(r.code == 0 && r.out.contains(u"已记入 20000 个编号"_s), qPrintable(r.out.right(300)));
}

// Four desks scan into one stocktake at once, their numbers overlapping,
// one by one and in small dumps: every book is stored once, by one desk,
// every other scan of it is a repeat, and the counts agree with the report.
void TestStocktake::desksAtOnce()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    const int books = 250;
    {
        // One transaction for all 250 books spares a commit for each of them.
        Transaction tx(lib.conn());
        for (int i = 0; i < books; ++i) lib.addBook(u"N%1"_s.arg(i), u"书"_s);
        tx.commit();
    }
    const qint64 no = stocktake::start(lib.conn(), {});
    // Neighbouring desks share 50 numbers: desk 0 scans N0 to N99, desk 1 N50 to N149, and desk 3
    // ends at N249.
    const int desks = 4, each = 100; // desk d scans N(50d) … N(50d + 99)
    std::atomic<int> stored{0}, repeats{0}, failures{0};
    std::vector<std::thread> threads;
    for (int d = 0; d < desks; ++d) {
        // The counters are captured by reference and are atomic because all desks add to them; d
        // is copied, since the loop changes it while the threads run. Each desk opens a connection
        // of its own.
        threads.emplace_back([&, d] {
            try {
                Connection c;
                c.open(Connection::workingLibraryText());
                c.setUser(u"desk%1"_s.arg(d));
                QStringList numbers;
                for (int i = 0; i < each; ++i) numbers << u"N%1"_s.arg(50 * d + i);
                // Fixed seeds give each desk the same order and the same mix of single scans and
                // dumps on every run; only the timing between the threads varies.
                QRandomGenerator rnd(quint32(d + 7));
                std::shuffle(numbers.begin(), numbers.end(), rnd);
                for (int i = 0; i < each;) {
                    if (rnd.bounded(2) == 0) {
                        const stocktake::Scan s = stocktake::scanOne(c, no, numbers[i++]);
                        (s.seen == stocktake::Seen::Repeat ? repeats : stored) += 1;
                    } else {
                        // The last dump may hold fewer than 10 numbers, so i advances by what was
                        // really taken, not by 10.
                        const QStringList dump = numbers.mid(i, 10);
                        i += int(dump.size());
                        const stocktake::ScanReport r = stocktake::scan(c, no, dump);
                        stored += r.stored;
                        // Whatever a dump did not store had been scanned already, by this desk or
                        // another, as every number here is a book on the shelf.
                        repeats += int(dump.size()) - r.stored;
                    }
                }
            } catch (...) {
                // An exception leaving a thread's function would end the whole test program, so it
                // is counted here and checked after the join.
                ++failures;
            }
        });
    }
    // The threads use this function's locals, so all must have ended before the totals are read or
    // the function returns.
    for (std::thread& t : threads) t.join();
    QCOMPARE(failures.load(), 0);
    // 50 × 3 + 100 = 250, which is every book. The desks make 400 scans in all, so 150 of them
    // must be repeats and no book may be missing.
    const int distinct = 50 * (desks - 1) + each;
    QCOMPARE(stored.load(), distinct);
    QCOMPARE(repeats.load(), desks * each - distinct);
    QCOMPARE(lib.count(u"盘点记录"_s), qlonglong(distinct));
    QCOMPARE(lib.dump(u"select 书籍编号 from 盘点记录 group by 书籍编号 having count(*) > 1"_s), QString());
    // report() can fill in counts of its own; they are compared with those from counts() so that
    // the two cannot drift apart.
    stocktake::Counts fromReport;
    stocktake::report(lib.conn(), &fromReport);
    const stocktake::Counts c = stocktake::counts(lib.conn());
    QCOMPARE(c.expected, books);
    QCOMPARE(c.scanned, distinct);
    QCOMPARE(c.missing, books - distinct);
    QCOMPARE(fromReport.expected, c.expected);
    QCOMPARE(fromReport.scanned, c.scanned);
}

// A dump large beside the collection reads the books at once; it says and
// stores exactly what the same numbers scanned one by one do.
void TestStocktake::dumpAgreesWithScanBox()
{
    TestLibrary lib;
    shelf(lib);
    // Seven numbers against a library of six books. B1 comes twice and B2 was scanned before, so
    // five are stored: B1, B4, B5, X9 and T1. All but the first B1 give a warning, each with its
    // own reason except the two repeats.
    const QStringList dump{u"B1"_s, u"B4"_s, u"B5"_s, u"X9"_s, u"B1"_s, u"B2"_s, u"T1"_s};
    const qint64 first = stocktake::start(lib.conn(), {u"文学"_s});
    stocktake::scan(lib.conn(), first, {u"B2"_s}); // scanned before the dump
    const stocktake::ScanReport bulk = stocktake::scan(lib.conn(), first, dump);
    // Read before the cancel, which removes the scans of the stocktake. The query at the end names
    // no stocktake and relies on that: only the second one's rows are then left.
    const QString stored = lib.dump(u"select 书籍编号 from 盘点记录 order by 书籍编号"_s);
    stocktake::cancel(lib.conn(), first);
    const qint64 second = stocktake::start(lib.conn(), {u"文学"_s});
    stocktake::scan(lib.conn(), second, {u"B2"_s});
    QStringList oneByOne;
    // The warnings are gathered in scan order and compared as a list, so the dump must give the
    // same texts in the same order, not merely the same set.
    for (const QString& no : dump)
        if (const stocktake::Scan s = stocktake::scanOne(lib.conn(), second, no); s.seen != stocktake::Seen::Counted)
            oneByOne << s.warning();
    QCOMPARE(bulk.warnings, oneByOne);
    QCOMPARE(bulk.stored, 5);
    QCOMPARE(lib.dump(u"select 书籍编号 from 盘点记录 order by 书籍编号"_s), stored);
}

// Another desk cancelled stocktake 1 and began another, which gets a number
// of its own: what names stocktake 1 changes nothing of it.
void TestStocktake::actsOnTheNamedOne()
{
    TestLibrary lib;
    shelf(lib);
    const qint64 first = stocktake::start(lib.conn(), {u"文学"_s});
    stocktake::scan(lib.conn(), first, {u"B1"_s});
    stocktake::cancel(lib.conn(), first);
    const qint64 second = stocktake::start(lib.conn(), {u"文学"_s});
    QCOMPARE(first, 1);
    QCOMPARE(second, 2);
    stocktake::scan(lib.conn(), second, {u"B1"_s});
    // The three tables a stocktake call could change: the stocktakes, their scans and the
    // withdrawals that a finish with marking would add.
    const QString before = lib.dump(u"select * from 盘点"_s) + lib.dump(u"select 盘点编号, 书籍编号 from 盘点记录"_s) +
                           lib.dump(u"select * from 图书注销"_s);
    // The calls that take a stocktake's number, finish both with and without marking the missing
    // books lost. Each must check the number before it writes.
    const std::function<void()> named[] = {
        [&] { stocktake::finish(lib.conn(), first, true); },
        [&] { stocktake::finish(lib.conn(), first, false); },
        [&] { stocktake::cancel(lib.conn(), first); },
        [&] { stocktake::scan(lib.conn(), first, {u"B2"_s}); },
        [&] { stocktake::scanOne(lib.conn(), first, u"B2"_s); },
        [&] { stocktake::checkOpen(lib.conn(), first); },
    };
    for (const auto& act : named) {
        // Stays empty if the call goes through without throwing, so the comparison below fails in
        // that case too.
        QString refusal;
        try {
            act();
        } catch (const stocktake::NotOpen& e) {
            refusal = e.description();
        }
        QCOMPARE(refusal, u"盘点 1 已经结束或被取消，现在进行的是盘点 2：什么也没有改"_s);
    }
    QCOMPARE(lib.dump(u"select * from 盘点"_s) + lib.dump(u"select 盘点编号, 书籍编号 from 盘点记录"_s) +
                 lib.dump(u"select * from 图书注销"_s),
             before);
    // With the second one finished as well, nothing is open, and the refusal says so instead of
    // naming a current stocktake.
    stocktake::finish(lib.conn(), second, false);
    try {
        stocktake::scanOne(lib.conn(), second, u"B2"_s);
        QFAIL("scanned into a finished stocktake");
    } catch (const stocktake::NotOpen& e) {
        QCOMPARE(e.description(), u"盘点 2 已经结束或被取消，现在没有正在进行的盘点"_s);
    }
}

// A number is given once: after a cancel, and whatever the counter holds.
void TestStocktake::numbersNeverReused()
{
    TestLibrary lib;
    shelf(lib);
    // Starts a stocktake and drops it at once. As a cancelled one leaves no scans to count from,
    // the returned numbers show whether the counter alone keeps them from coming back.
    const auto startCancel = [&] {
        const qint64 no = stocktake::start(lib.conn(), {});
        stocktake::cancel(lib.conn(), no);
        return no;
    };
    QCOMPARE(startCancel(), 1);
    QCOMPARE(startCancel(), 2);
    const qint64 kept = stocktake::start(lib.conn(), {});
    stocktake::finish(lib.conn(), kept, false);
    QCOMPARE(kept, 3);
    // Cancelled numbers count as used: 1 and 2 are gone, the kept stocktake got 3, and the stored
    // counter holds the last number given, not the next.
    QCOMPARE(lib.dump(u"select 值 from 系统设置 where 名称 = '盘点：上次编号'"_s), u"3"_s);
    // A counter behind the rows (a library from before it, or changed by
    // hand) or unreadable: above the largest number in use.
    for (const char* counter : {"1", "abc", "-5", ""}) {
        // Stocktake 3 is still among the rows, so a start must give 4 whatever is put here: with
        // the counter at 1, for example, 2 would be the next by the counter, but 3 is in use.
        lib.exec(u"update 系统设置 set 值 = ? where 名称 = '盘点：上次编号'"_s, {QString::fromLatin1(counter)});
        const qint64 no = stocktake::start(lib.conn(), {});
        QCOMPARE(no, 4);
        stocktake::cancel(lib.conn(), no);
        // The start above moved the counter on to 4; setting it back to 3 keeps one round from
        // affecting what the next, or the code after the loop, expects.
        lib.exec(u"update 系统设置 set 值 = '3' where 名称 = '盘点：上次编号'"_s);
    }
    // With no counter row at all the first start goes by the rows and gives 4. The second gives 5
    // although 4 was cancelled, which works only if the first start wrote the counter again.
    lib.exec(u"delete from 系统设置 where 名称 = '盘点：上次编号'"_s);
    QCOMPARE(startCancel(), 4);
    QCOMPARE(startCancel(), 5);
}

// A byte order mark anywhere in a dump (files joined, a scanner's own) is
// no part of a number: B1 is B1, never 编号不存在.
void TestStocktake::byteOrderMarksIgnored()
{
    QTemporaryDir dir;
    // Marks before, inside and after a number, and one alone on the last line. That line counts as
    // empty: it gives neither a number nor an entry among the skipped.
    writeFile(dir.filePath(u"dump.txt"_s), "\xEF\xBB\xBF" "B1\nB\xEF\xBB\xBF" "2\r\n\xEF\xBB\xBF" "B3\xEF\xBB\xBF\n\xEF\xBB\xBF\n");
    const stocktake::Dump d = stocktake::readDump(dir.filePath(u"dump.txt"_s));
    QCOMPARE(d.numbers, (QStringList{u"B1"_s, u"B2"_s, u"B3"_s}));
    QCOMPARE(d.skipped, QStringList());
}

namespace {
// Turns each row into one line of text, so that whole reports compare as string lists and a
// mismatch can be read. An empty call number shows as a bar at the end.
QStringList rowTexts(const std::vector<stocktake::Row>& rows)
{
    QStringList out;
    for (const stocktake::Row& r : rows) out << QStringList{r.result, r.bookNo, r.title, r.category, r.callNumber}.join(u'|');
    return out;
}
} // namespace

// A finished stocktake keeps its report as it stood at the end, the books
// its finish marked lost still 未找到: what happens to the books later
// changes nothing of it. It is listed, latest first, and the command
// prints and exports it again by its number.
void TestStocktake::keptAtTheEnd()
{
    TestLibrary lib;
    shelf(lib);
    // Times are passed in, not taken from the clock, so that the stored texts and the printed list
    // can be compared exactly.
    const qint64 first = stocktake::start(lib.conn(), {u"文学"_s}, QDateTime(QDate(2027, 1, 4), QTime(9, 0)));
    stocktake::scan(lib.conn(), first, {u"B1"_s, u"B4"_s, u"X9"_s});
    // Taken while the stocktake is open, since the finish is what freezes it. It is put in shelf
    // order because the kept rows are held in that order.
    std::vector<stocktake::Row> atTheEnd = stocktake::report(lib.conn());
    stocktake::inShelfOrder(lib.conn(), atTheEnd);
    // The result is the number of books marked lost, here B2 and B3.
    QCOMPARE(stocktake::finish(lib.conn(), first, true, QDateTime(QDate(2027, 1, 4), QTime(17, 30))), 2);
    // Since then: B2 found and restored, B4 returned, B3 renamed, a new book.
    withdrawals::undo(lib.conn(), u"B2"_s);
    QVERIFY(lending::returnBook(lib.conn(), u"B4"_s));
    lib.exec(u"update 书籍信息 set 书名 = '改了名' where 书籍编号 = 'B3'"_s);
    lib.addBook(u"B6"_s, u"新书"_s);
    const stocktake::Kept k = stocktake::kept(lib.conn(), first);
    QCOMPARE(rowTexts(k.rows), rowTexts(atTheEnd));
    QCOMPARE(rowTexts(k.rows), (QStringList{u"未找到|B2|书B2|文学|"_s, u"未找到|B3|书B3|文学|"_s, u"借出中|B4|书B4|文学|"_s,
                                            u"编号不存在|X9|||"_s}));
    // The counts are optional and are dereferenced just below, so their presence is checked first.
    QVERIFY(k.info.counts);
    QCOMPARE((QList<int>{k.info.counts->expected, k.info.counts->scanned, k.info.counts->missing, k.info.counts->lent,
                         k.info.markedLost}),
             (QList<int>{3, 1, 2, 1, 2}));
    QCOMPARE(k.info.finished, u"2027-01-04 17:30:00"_s);

    const qint64 second = stocktake::start(lib.conn(), {}, QDateTime(QDate(2027, 1, 5), QTime(9, 0)));
    stocktake::finish(lib.conn(), second, false, QDateTime(QDate(2027, 1, 5), QTime(10, 0)));
    const std::vector<stocktake::Finished> done = stocktake::finishedOnes(lib.conn());
    QCOMPARE(done.size(), size_t(2));
    QCOMPARE(done[0].stocktake.no, second);
    QCOMPARE(done[1].stocktake.no, first);
    QCOMPARE(done[1].stocktake.categories, QStringList{u"文学"_s});
    QCOMPARE(done[0].counts->missing, 5); // none scanned: B1, B2, B4, B6 and T1 (B3 lost, B5 withdrawn)
    QCOMPARE(done[0].markedLost, 0);

    lib.conn().close();
    ProgramRun r = runProgram(kAdmin, {u"stocktake"_s, u"list"_s}, lib.dir());
    QCOMPARE(r.code, 0);
    // A stocktake started with no categories covers everything and is listed as 全部图书. Its 5
    // expected books include B2, B4 and B6, while the older line still shows its own 3.
    QCOMPARE(r.out.split(u'\n', Qt::SkipEmptyParts),
             (QStringList{u"盘点编号\t开始时间\t结束时间\t范围\t应在架\t已扫描\t未找到\t借出中"_s,
                          u"2\t2027-01-05 09:00:00\t2027-01-05 10:00:00\t全部图书\t5\t0\t5\t0"_s,
                          u"1\t2027-01-04 09:00:00\t2027-01-04 17:30:00\t文学\t3\t1\t2\t1"_s}));
    // One command writes both files, and from the kept rows: B3 appears as 书B3 in each, not under
    // the title it was given later.
    r = runProgram(kAdmin, {u"stocktake"_s, u"report"_s, u"--id"_s, u"1"_s, u"--csv"_s, u"k.csv"_s, u"--pdf"_s, u"k.pdf"_s},
                   lib.dir());
    QVERIFY2(r.code == 0 && r.out.contains(u"盘点 1（2027-01-04 09:00:00 开始，2027-01-04 17:30:00 结束，文学）"_s),
             qPrintable(r.out));
    QCOMPARE(QString::fromUtf8(fileBytes(lib.dir() + u"/k.csv"_s)).remove(QChar(0xFEFF)).split(u"\r\n"_s, Qt::SkipEmptyParts),
             (QStringList{u"结果,书籍编号,书名,类别"_s, u"未找到,B2,书B2,文学"_s, u"未找到,B3,书B3,文学"_s,
                          u"借出中,B4,书B4,文学"_s, u"编号不存在,X9,,"_s}));
    const QString pdf = pdfText(lib.dir() + u"/k.pdf"_s);
    for (const QString& said : {u"结束时间：2027-01-04 17:30:00"_s, u"未找到 2"_s, u"已注销为遗失 2"_s, u"书B3"_s})
        QVERIFY2(pdf.contains(said), qPrintable(said + u"\n"_s + pdf));
}

void TestStocktake::keptRefused_data()
{
    QTest::addColumn<QString>("change"); // made to stocktake 1's kept rows after it finished
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("says");
    QTest::newRow("no such stocktake") << QString() << u"9"_s << u"没有编号为 9 的盘点"_s;
    // Removes all that was kept for stocktake 1 but leaves its row in 盘点, so the command must tell
    // this apart from a number that does not exist.
    QTest::newRow("finished before reports were kept") << u"delete from 系统设置 where 名称 like '盘点 1：%'"_s << u"1"_s
                                                       << u"盘点 1 结束时本程序还不保存盘点结果"_s;
    QTest::newRow("counts not numbers") << u"update 系统设置 set 值 = '应在架=x' where 名称 = '盘点 1：计数'"_s << u"1"_s
                                        << u"盘点 1 保存的结果已损坏"_s;
    // The kept rows are stored as CSV text under a header line. Here the record opens a quote that
    // is never closed, so it has no end.
    QTest::newRow("quote never closed") << u"update 系统设置 set 值 = '结果,书籍编号,书名,类别,索书号' || char(10) || '\"未找到,B2' "
                                           "where 名称 = '盘点 1：结果'"_s
                                        << u"1"_s << u"盘点 1 保存的结果已损坏"_s;
    // The header promises five fields and the record has two; it must be refused, not filled up
    // with blanks.
    QTest::newRow("fields missing") << u"update 系统设置 set 值 = '结果,书籍编号,书名,类别,索书号' || char(10) || '未找到,B2' "
                                       "where 名称 = '盘点 1：结果'"_s
                                    << u"1"_s << u"盘点 1 保存的结果已损坏"_s;
}

// What cannot be printed again is refused with its reason, nothing written.
void TestStocktake::keptRefused()
{
    QFETCH(QString, change);
    QFETCH(QString, id);
    QFETCH(QString, says);
    // The server's SQL names this function chr, not char. The statement is adapted here so that
    // the rows above can be shared by both kinds of library.
    if (TestLibrary::onServer() && change.contains(u"char(10)"_s)) change.replace(u"char(10)"_s, u"chr(10)"_s);
    TestLibrary lib;
    shelf(lib);
    // In a new library this stocktake gets number 1, which is what the statements and the --id
    // values of the rows refer to.
    stocktake::finish(lib.conn(), stocktake::start(lib.conn(), {u"文学"_s}), false);
    if (!change.isEmpty()) lib.exec(change);
    lib.conn().close();
    const ProgramRun r =
        runProgram(kAdmin, {u"stocktake"_s, u"report"_s, u"--id"_s, id, u"--csv"_s, u"k.csv"_s}, lib.dir());
    QVERIFY(r.code != 0);
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
    QVERIFY(!QFile::exists(lib.dir() + u"/k.csv"_s));
}

// The generated moc code is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestStocktake)
#include "test_stocktake.moc"
