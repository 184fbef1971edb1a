// lendra-admin labels and cards, run as the program itself, read back with zbar.
#include "../print/labelscan.h"
#include "labelsettings.h"
#include "module1.h"
#include "settings.h"
#include "testlibrary.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {
// The program runs in dir, so list.txt, old.pdf and the PDF names in args all mean files beside
// the library.
ProgramRun admin(const QString& dir, const QStringList& args) { return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, dir); }

// An existing file is truncated: badInput relies on this to replace the list.txt that
// labelsFromAStartCell left in the shared folder.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The library every case runs on: ten books B01…B10 (B09 and B10 history),
// one with a number too long for the smallest labels, three readers.
void fill(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_qs);
    lib.addBookCategory(u"历史"_qs, u"02"_qs);
    // Padding to two digits makes text order the same as number order, so a range such as --to B09
    // takes in B01 to B09 and stops before B10.
    for (int i = 1; i <= 10; ++i)
        lib.addBook(u"B%1"_qs.arg(i, 2, 10, QChar(u'0')), u"第 %1 本书：一个很长很长的中文书名，长得放不下"_qs.arg(i),
                    i >= 9 ? u"历史"_qs : u"文学"_qs);
    // Sorts after all the B numbers: a --to limit of B03 or B09 leaves it out, while a run without
    // a range includes it and fails on a4-65.
    lib.addBook(u"Z-LONG-NUMBER-0000001"_qs, u"长编号"_qs);
    lib.addReaderCategory(u"学生"_qs, 3, 4);
    for (const char* r : {"R1", "R2", "R3"}) lib.addReader(QString::fromLatin1(r), u"读者"_qs, u"学生"_qs);
}

// Whatever is in the folder besides the library, its connection file and the inputs the cases
// write. Hidden entries count too, so a temporary file left by a failed run is seen as well as a
// stray PDF.
QStringList leftovers(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    names.removeAll(u"lendra.mdb"_qs);
    names.removeAll(u"lendra.connection"_qs);
    names.removeAll(u"list.txt"_qs);
    names.removeAll(u"old.pdf"_qs);
    return names;
}
} // namespace

// All cases share one library and its folder. A case that prints a PDF must remove it again: the
// program refuses an existing output, and badInput expects no leftovers.
class TestAdminLabels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { delete lib_; }
    void labelsFromAStartCell();
    void cardsOnTheirDefaultSheet();
    void listSheets();
    void customSheetAndLibraryName();
    void badInput_data();
    void badInput();

private:
    // Made in initTestCase and deleted in cleanupTestCase; in between the cases use only its
    // folder, as its connection is closed.
    TestLibrary* lib_ = nullptr;
};

void TestAdminLabels::initTestCase()
{
    lib_ = new TestLibrary;
    fill(*lib_);
    // The name and the custom sheet are stored in the library, from where the program reads them,
    // so both must be saved before the connection is closed.
    settings::set(lib_->conn(), settings::kLibraryName, u"朝阳区第一图书馆"_qs);
    labelsettings::saveCustomSheet(lib_->conn(), sheets::parse(u"小标签"_qs, u"100 150 2 3 45 40 3 5 49 45 0.5 -0.3"_qs));
    Module1::db_conn.close();
}

void TestAdminLabels::labelsFromAStartCell()
{
    // A list as scanned (one repeated), with the --since and --to choices
    // on top: the nine books B01…B09 from cell 16 of a4-21 run onto a second sheet.
    writeFile(lib_->dir() + u"/list.txt"_qs, "B03\nB01\nB02\r\nB04\nB05\nB06\nB07\nB08\nB09\nB10\nB03\n");
    // The choices narrow each other: the list gives ten different numbers, --to drops B10, and
    // --since drops none of the rest.
    const ProgramRun r = admin(lib_->dir(), {u"labels"_qs, u"--sheet"_qs, u"a4-21"_qs, u"--start"_qs, u"16"_qs,
                                             u"--numbers"_qs, u"list.txt"_qs, u"--to"_qs, u"B09"_qs, u"--since"_qs,
                                             u"2020-01-01"_qs, u"-o"_qs, u"books.pdf"_qs});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"已把 9 个图书标签印在 2 张标签纸（a4-21）上"_qs), qPrintable(r.out));
    QStringList codes;
    for (int i = 1; i <= 9; ++i) codes << u"B%1"_qs.arg(i, 2, 10, QChar(u'0'));
    const sheets::Sheet s = *sheets::find(u"a4-21"_qs);
    // Starting at cell 16 leaves six cells on the first sheet, 16 to 21, for B01 to B06; B07 to
    // B09 take cells 1 to 3 of the second. The order is that of the numbers, not of the list,
    // which begins with B03.
    QCOMPARE(labelscan::decodeCells(lib_->dir() + u"/books.pdf"_qs, s), labelscan::expectedCells(codes, s, 16));
    QVERIFY(QFile::remove(lib_->dir() + u"/books.pdf"_qs));
}

void TestAdminLabels::cardsOnTheirDefaultSheet()
{
    // Cards need no --sheet and fall back to card-10, whereas labels without one are an error.
    // From R2 on, two of the three readers remain.
    const ProgramRun r = admin(lib_->dir(), {u"cards"_qs, u"--category"_qs, u"学生"_qs, u"--from"_qs, u"R2"_qs,
                                             u"-o"_qs, u"cards.pdf"_qs});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"已把 2 个读者证印在 1 张标签纸（card-10）上"_qs), qPrintable(r.out));
    const sheets::Sheet s = *sheets::find(u"card-10"_qs);
    QCOMPARE(labelscan::decodeCells(lib_->dir() + u"/cards.pdf"_qs, s),
             labelscan::expectedCells({u"R2"_qs, u"R3"_qs}, s, 1));
    QVERIFY(QFile::remove(lib_->dir() + u"/cards.pdf"_qs));
}

void TestAdminLabels::listSheets()
{
    const ProgramRun r = admin(lib_->dir(), {u"labels"_qs, u"--list-sheets"_qs});
    QCOMPARE(r.code, 0);
    // The tab after the name makes sure that the whole name is matched, not just the start of a
    // longer one.
    for (const char* name : {"a4-21", "a4-24", "a4-40", "a4-65", "card-10"})
        QVERIFY2(r.out.contains(QString::fromLatin1(name) + u'\t'), qPrintable(r.out));
    QVERIFY(r.out.contains(u"5 × 13 张，每张 38.1 × 21.2 毫米"_qs));
}

void TestAdminLabels::customSheetAndLibraryName()
{
    // The sheet has 2 × 3 = 6 cells, so from cell 5 on B01 and B02 fill the first sheet and B03
    // goes to cell 1 of the second.
    const ProgramRun r = admin(lib_->dir(), {u"labels"_qs, u"--sheet"_qs, u"小标签"_qs, u"--start"_qs, u"5"_qs,
                                             u"--to"_qs, u"B03"_qs, u"-o"_qs, u"small.pdf"_qs});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"已把 3 个图书标签印在 2 张标签纸（小标签）上"_qs), qPrintable(r.out));
    const QString pdf = lib_->dir() + u"/small.pdf"_qs;
    const sheets::Sheet s = sheets::parse(u"小标签"_qs, u"100 150 2 3 45 40 3 5 49 45 0.5 -0.3"_qs);
    QCOMPARE(labelscan::decodeCells(pdf, s), labelscan::expectedCells({u"B01"_qs, u"B02"_qs, u"B03"_qs}, s, 5));
    QProcess text;
    // Needs pdftotext on the path; "-" sends the text to standard output. The library name must
    // appear once on each of the three labels.
    text.start(u"pdftotext"_qs, {pdf, u"-"_qs});
    QVERIFY(text.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).count(u"朝阳区第一图书馆"_qs), 3);
    QVERIFY(QFile::remove(pdf));
    const ProgramRun list = admin(lib_->dir(), {u"labels"_qs, u"--list-sheets"_qs});
    QVERIFY2(list.out.contains(u"小标签\t100 × 150 毫米，2 × 3 张，每张 45 × 40 毫米（自定义）"_qs), qPrintable(list.out));
}

void TestAdminLabels::badInput_data()
{
    // A case gives the arguments and a piece of text that the refusal must contain.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QStringList out = {u"-o"_qs, u"out.pdf"_qs};
    QTest::newRow("unknown sheet") << (QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-99"_qs} + out)
                                   << u"没有名为“a4-99”的标签纸"_qs;
    QTest::newRow("no sheet") << (QStringList{u"labels"_qs} + out) << u"--sheet"_qs;
    // One more than the 40 cells of the sheet, the smallest start that has to be refused.
    QTest::newRow("start beyond the sheet")
        << (QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-40"_qs, u"--start"_qs, u"41"_qs} + out) << u"1 到 40"_qs;
    QTest::newRow("start not a number")
        << (QStringList{u"cards"_qs, u"--start"_qs, u"two"_qs} + out) << u"不是一个整数"_qs;
    // C to D falls between the B numbers and Z-LONG-NUMBER-0000001, so the range is valid but
    // empty.
    QTest::newRow("range selects no book")
        << (QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-21"_qs, u"--from"_qs, u"C"_qs, u"--to"_qs, u"D"_qs} + out)
        << u"没有符合所选条件的图书"_qs;
    QTest::newRow("category selects no reader")
        << (QStringList{u"cards"_qs, u"--category"_qs, u"教师"_qs} + out) << u"没有符合所选条件的读者"_qs;
    // Without a range every book is chosen, and one number that does not fit refuses the whole run
    // rather than just its own label.
    QTest::newRow("number too long for the sheet")
        << (QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-65"_qs} + out) << u"“Z-LONG-NUMBER-0000001”太长"_qs;
    QTest::newRow("unknown listed numbers")
        << (QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-21"_qs, u"--numbers"_qs, u"list.txt"_qs} + out)
        << u"X404、Y404"_qs;
    QTest::newRow("output file exists")
        << QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-21"_qs, u"-o"_qs, u"old.pdf"_qs} << u"已经存在"_qs;
    QTest::newRow("bad date") << (QStringList{u"labels"_qs, u"--sheet"_qs, u"a4-21"_qs, u"--since"_qs,
                                              u"2026-02-30"_qs} + out)
                              << u"日期“2026-02-30”不正确"_qs;
}

void TestAdminLabels::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Both files are written anew for each row: B01 is the one known number in the list, and
    // old.pdf is the output that must survive.
    writeFile(lib_->dir() + u"/list.txt"_qs, "B01\nX404\nY404\n");
    writeFile(lib_->dir() + u"/old.pdf"_qs, "keep");
    const ProgramRun r = admin(lib_->dir(), args);
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(message), qPrintable(r.out));
    // Neither out.pdf nor a temporary file may remain after a refusal, whatever the reason for it.
    QCOMPARE(leftovers(lib_->dir()), QStringList());
    QCOMPARE(fileBytes(lib_->dir() + u"/old.pdf"_qs), QByteArray("keep"));

    // The unknown numbers named, the rest printed when asked to skip them.
    if (QByteArray(QTest::currentDataTag()) == "unknown listed numbers") {
        // The same arguments with one more option now succeed: X404 and Y404 are named as skipped
        // and B01 alone is printed.
        const ProgramRun skip = admin(lib_->dir(), args + QStringList{u"--skip-unknown"_qs});
        QVERIFY2(skip.code == 0, qPrintable(skip.out));
        QVERIFY2(skip.out.contains(u"已跳过：X404、Y404"_qs) && skip.out.contains(u"已把 1 个图书标签"_qs),
                 qPrintable(skip.out));
        // The rows that follow check for leftovers in the same folder and would fail on this PDF.
        QVERIFY(QFile::remove(lib_->dir() + u"/out.pdf"_qs));
    }
}

QTEST_MAIN(TestAdminLabels)
#include "test_admin_labels.moc"
