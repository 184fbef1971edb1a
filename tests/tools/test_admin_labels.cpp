// lendra-admin labels and cards, run as the program itself, read back with zbar.
#include "../print/labelscan.h"
#include "labelsettings.h"
#include "module1.h"
#include "settings.h"
#include "testlibrary.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Drives the labels and cards commands as child processes in the directory of one library that the
// cases share, then decodes the PDF files they write and compares each code with the cell it
// belongs in. initTestCase fills the library, stores a library name and a custom sheet, and closes
// this process's connection before the first run. A case that gets a PDF removes it once checked,
// because badInput looks through the same directory for files that a refused command should not
// have left.
ProgramRun admin(const QString& dir, const QStringList& args) { return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, dir); }

// QVERIFY returns only from this helper, so a failed open marks the test as failed while the
// caller carries on. Opening with WriteOnly empties an earlier file, and the QFile destructor
// closes it, so the text is on disk before a program is started.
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
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"历史"_s, u"02"_s);
    // The numbers are padded to two digits so that text order and number order agree. Without the
    // padding, B10 would sort between B1 and B2 and the ranges ending at B03 or B09 would select
    // other books.
    for (int i = 1; i <= 10; ++i)
        lib.addBook(u"B%1"_s.arg(i, 2, 10, QChar(u'0')), u"第 %1 本书：一个很长很长的中文书名，长得放不下"_s.arg(i),
                    i >= 9 ? u"历史"_s : u"文学"_s);
    // Sorts after every B number, so a range ending at B03 or B09 leaves it out, while a run
    // without a range or list selects it.
    lib.addBook(u"Z-LONG-NUMBER-0000001"_s, u"长编号"_s);
    lib.addReaderCategory(u"学生"_s, 3, 4);
    for (const char* r : {"R1", "R2", "R3"}) lib.addReader(QString::fromLatin1(r), u"读者"_s, u"学生"_s);
}

// Names whatever is in the directory beyond the library's own files and the two inputs that
// badInput writes. Hidden and system entries are listed too, so a temporary file with a leading
// dot would show up.
QStringList leftovers(const QString& dir)
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    names.removeAll(u"lendra.mdb"_s);
    names.removeAll(u"lendra.connection"_s);
    names.removeAll(u"list.txt"_s);
    names.removeAll(u"old.pdf"_s);
    return names;
}
} // namespace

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
    TestLibrary* lib_ = nullptr;
};

void TestAdminLabels::initTestCase()
{
    lib_ = new TestLibrary;
    fill(*lib_);
    settings::set(lib_->conn(), settings::kLibraryName, u"朝阳区第一图书馆"_s);
    // customSheetAndLibraryName parses the same name and text again to work out the expected
    // cells, so the two must be changed together.
    labelsettings::saveCustomSheet(lib_->conn(), sheets::parse(u"小标签"_s, u"100 150 2 3 45 40 3 5 49 45 0.5 -0.3"_s));
    Module1::db_conn.close();
}

void TestAdminLabels::labelsFromAStartCell()
{
    // A list as scanned (one repeated), with the --since and --to choices
    // on top: the nine books B01…B09 from cell 16 of a4-21 run onto a second sheet.
    writeFile(lib_->dir() + u"/list.txt"_s, "B03\nB01\nB02\r\nB04\nB05\nB06\nB07\nB08\nB09\nB10\nB03\n");
    // The three choices narrow each other: the list names ten different books and --to drops B10.
    // Of the nine left, six fill cells 16 to 21 and three go on the second sheet.
    const ProgramRun r = admin(lib_->dir(), {u"labels"_s, u"--sheet"_s, u"a4-21"_s, u"--start"_s, u"16"_s,
                                             u"--numbers"_s, u"list.txt"_s, u"--to"_s, u"B09"_s, u"--since"_s,
                                             u"2020-01-01"_s, u"-o"_s, u"books.pdf"_s});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    // The count is nine, not ten, only if the repeated B03 gets a single label.
    QVERIFY2(r.out.contains(u"已把 9 个图书标签印在 2 张标签纸（a4-21）上"_s), qPrintable(r.out));
    // Expected in the order of the numbers, although the list file begins with B03, B01, B02.
    QStringList codes;
    for (int i = 1; i <= 9; ++i) codes << u"B%1"_s.arg(i, 2, 10, QChar(u'0'));
    const sheets::Sheet s = *sheets::find(u"a4-21"_s);
    QCOMPARE(labelscan::decodeCells(lib_->dir() + u"/books.pdf"_s, s), labelscan::expectedCells(codes, s, 16));
    QVERIFY(QFile::remove(lib_->dir() + u"/books.pdf"_s));
}

void TestAdminLabels::cardsOnTheirDefaultSheet()
{
    // No --sheet is given, so card-10 in the message below is the command's own choice. --from
    // includes its bound: R2 and R3 are printed and R1 is left out.
    const ProgramRun r = admin(lib_->dir(), {u"cards"_s, u"--category"_s, u"学生"_s, u"--from"_s, u"R2"_s,
                                             u"-o"_s, u"cards.pdf"_s});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"已把 2 个读者证印在 1 张标签纸（card-10）上"_s), qPrintable(r.out));
    const sheets::Sheet s = *sheets::find(u"card-10"_s);
    QCOMPARE(labelscan::decodeCells(lib_->dir() + u"/cards.pdf"_s, s),
             labelscan::expectedCells({u"R2"_s, u"R3"_s}, s, 1));
    QVERIFY(QFile::remove(lib_->dir() + u"/cards.pdf"_s));
}

void TestAdminLabels::listSheets()
{
    const ProgramRun r = admin(lib_->dir(), {u"labels"_s, u"--list-sheets"_s});
    QCOMPARE(r.code, 0);
    // The tab after the name makes sure that the whole name ends there, not just that a longer one
    // starts with it.
    for (const char* name : {"a4-21", "a4-24", "a4-40", "a4-65", "card-10"})
        QVERIFY2(r.out.contains(QString::fromLatin1(name) + u'\t'), qPrintable(r.out));
    // The layout of a4-65: 5 × 13 gives its 65 cells.
    QVERIFY(r.out.contains(u"5 × 13 张，每张 38.1 × 21.2 毫米"_s));
}

void TestAdminLabels::customSheetAndLibraryName()
{
    // The sheet has 2 × 3 = 6 cells, so from cell 5 B01 and B02 fill the first sheet and B03
    // starts the second.
    const ProgramRun r = admin(lib_->dir(), {u"labels"_s, u"--sheet"_s, u"小标签"_s, u"--start"_s, u"5"_s,
                                             u"--to"_s, u"B03"_s, u"-o"_s, u"small.pdf"_s});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(u"已把 3 个图书标签印在 2 张标签纸（小标签）上"_s), qPrintable(r.out));
    const QString pdf = lib_->dir() + u"/small.pdf"_s;
    const sheets::Sheet s = sheets::parse(u"小标签"_s, u"100 150 2 3 45 40 3 5 49 45 0.5 -0.3"_s);
    QCOMPARE(labelscan::decodeCells(pdf, s), labelscan::expectedCells({u"B01"_s, u"B02"_s, u"B03"_s}, s, 5));
    // The dash sends the text to standard output. The case needs pdftotext on the path and fails
    // if it cannot be started.
    QProcess text;
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    QVERIFY(text.waitForFinished(30000));
    // One library name for each of the three labels.
    QCOMPARE(QString::fromUtf8(text.readAllStandardOutput()).count(u"朝阳区第一图书馆"_s), 3);
    QVERIFY(QFile::remove(pdf));
    const ProgramRun list = admin(lib_->dir(), {u"labels"_s, u"--list-sheets"_s});
    QVERIFY2(list.out.contains(u"小标签\t100 × 150 毫米，2 × 3 张，每张 45 × 40 毫米（自定义）"_s), qPrintable(list.out));
}

void TestAdminLabels::badInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Added to each row but "output file exists", which names old.pdf instead. It comes last,
    // after the options under test.
    const QStringList out = {u"-o"_s, u"out.pdf"_s};
    QTest::newRow("unknown sheet") << (QStringList{u"labels"_s, u"--sheet"_s, u"a4-99"_s} + out)
                                   << u"没有名为“a4-99”的标签纸"_s;
    QTest::newRow("no sheet") << (QStringList{u"labels"_s} + out) << u"--sheet"_s;
    // One past the last cell, the nearest value that has to be refused.
    QTest::newRow("start beyond the sheet")
        << (QStringList{u"labels"_s, u"--sheet"_s, u"a4-40"_s, u"--start"_s, u"41"_s} + out) << u"1 到 40"_s;
    QTest::newRow("start not a number")
        << (QStringList{u"cards"_s, u"--start"_s, u"two"_s} + out) << u"不是一个整数"_s;
    // C to D falls in the gap between the B numbers and Z-LONG-NUMBER-0000001.
    QTest::newRow("range selects no book")
        << (QStringList{u"labels"_s, u"--sheet"_s, u"a4-21"_s, u"--from"_s, u"C"_s, u"--to"_s, u"D"_s} + out)
        << u"没有符合所选条件的图书"_s;
    QTest::newRow("category selects no reader")
        << (QStringList{u"cards"_s, u"--category"_s, u"教师"_s} + out) << u"没有符合所选条件的读者"_s;
    // Without a range the long number is selected along with B01…B10, and that one book is enough
    // to refuse the whole run.
    QTest::newRow("number too long for the sheet")
        << (QStringList{u"labels"_s, u"--sheet"_s, u"a4-65"_s} + out) << u"“Z-LONG-NUMBER-0000001”太长"_s;
    QTest::newRow("unknown listed numbers")
        << (QStringList{u"labels"_s, u"--sheet"_s, u"a4-21"_s, u"--numbers"_s, u"list.txt"_s} + out)
        << u"X404、Y404"_s;
    QTest::newRow("output file exists")
        << QStringList{u"labels"_s, u"--sheet"_s, u"a4-21"_s, u"-o"_s, u"old.pdf"_s} << u"已经存在"_s;
    // Well formed as a date but not a day of the calendar, so a check of the pattern alone would
    // let it through.
    QTest::newRow("bad date") << (QStringList{u"labels"_s, u"--sheet"_s, u"a4-21"_s, u"--since"_s,
                                              u"2026-02-30"_s} + out)
                              << u"日期“2026-02-30”不正确"_s;
}

void TestAdminLabels::badInput()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Written again for each row, since labelsFromAStartCell leaves a list of its own under this
    // name. B01 is the one number here that the library has.
    writeFile(lib_->dir() + u"/list.txt"_s, "B01\nX404\nY404\n");
    writeFile(lib_->dir() + u"/old.pdf"_s, "keep");
    const ProgramRun r = admin(lib_->dir(), args);
    QVERIFY2(r.code != 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(message), qPrintable(r.out));
    // Neither out.pdf nor a temporary file may remain after a refusal.
    QCOMPARE(leftovers(lib_->dir()), QStringList());
    QCOMPARE(fileBytes(lib_->dir() + u"/old.pdf"_s), QByteArray("keep"));

    // The unknown numbers named, the rest printed when asked to skip them.
    if (QByteArray(QTest::currentDataTag()) == "unknown listed numbers") {
        // The same arguments succeed with the option added: X404 and Y404 are reported and B01
        // alone is printed, hence one label.
        const ProgramRun skip = admin(lib_->dir(), args + QStringList{u"--skip-unknown"_s});
        QVERIFY2(skip.code == 0, qPrintable(skip.out));
        QVERIFY2(skip.out.contains(u"已跳过：X404、Y404"_s) && skip.out.contains(u"已把 1 个图书标签"_s),
                 qPrintable(skip.out));
        // The rows that follow expect an empty leftovers list, which this file would spoil.
        QVERIFY(QFile::remove(lib_->dir() + u"/out.pdf"_s));
    }
}

QTEST_MAIN(TestAdminLabels)
#include "test_admin_labels.moc"
