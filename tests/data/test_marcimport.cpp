/*
 * Tests the MARC import from raw bytes to stored books. The import has two steps:
 * marcimport::prepare turns the bytes into a Plan of books, warnings and refused records, checked
 * against the library as it stands, and marcimport::write stores that plan. Small records written
 * as text are encoded by iso2709, while the tests on real sample files skip themselves when those
 * are absent. Each test builds its own TestLibrary and adds a category first, because the import
 * refuses an unknown one and takes the start of generated book numbers from its code. Two tests
 * run the admin program as a separate process and judge its exit code, output and stored books.
 */
#include "bookdetails.h"
#include "books.h"
#include "marcfixture.h"
#include "marcimport.h"
#include "realfiles.h"
#include "testlibrary.h"
#include "values.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTest>

using marcfixture::iso2709;

namespace {

// Two different years on purpose: 008 positions 7-10 say 1994 and 264 $c says 1993, and the tests
// expect 1994. The two 852 $p barcodes make two copies of one title, numbered B0001 and B0002. The
// ten-digit ISBN is stored in its 13-digit form, 9780130305527.
const QString kLisp = u"001 ocm0001\n"
                      "008 930609s1994    cou      b    001 0 eng  \n"
                      "020   $a0-13-030552-9$cUSD39.95\n"
                      "050 00$aQA76.73.L23$bG73 1994\n"
                      "100 1 $aGraham, Paul.\n"
                      "245 10$aOn Lisp :$badvanced techniques /\n"
                      "264  1$bPrentice Hall,$c1993.\n"
                      "852   $pB0001\n"
                      "852   $pB0002\n"_qs;
// The title is in 200 and the ISBN in 010, where kLisp has 245 and 020, so one file can mix both
// layouts. There is no barcode, so the book number has to be generated. 690 $a and 905 $e together
// give the call number I242.4/C123.
const QString kHong = u"001 cn0002\n"
                      "010   $a978-7-111-12345-3$dCNY45.00\n"
                      "200 1 $a红楼梦$f曹雪芹著\n"
                      "210   $c人民文学出版社$d2005\n"
                      "690   $aI242.4\n"
                      "905   $eC123\n"_qs;
// The ISBN's check digit should be 7, so the number is dropped with a warning while the book is
// still imported. With no 008, the year has to come from "c2002." in 260 $c.
const QString kNoHoldings = u"001 x3\n"
                            "020   $a9780306406158\n"
                            "245 00$aNo holdings.\n"
                            "260   $bPlenum,$cc2002.\n"_qs;

// The default category is the one most tests add to their library; the tests on real files pass
// their own.
marcimport::Options options(const QString& category = u"文学"_qs)
{
    marcimport::Options o;
    o.category = category;
    return o;
}

// Runs both steps and returns the refusal text, or an empty string once the books have been
// written. A refusal in either step comes back the same way, so callers need not know which one
// raised it. Only DbError is caught.
QString importError(Connection& conn, const QByteArray& bytes, const marcimport::Options& o)
{
    try {
        const marcimport::Plan plan = marcimport::prepare(conn, bytes, o);
        marcimport::write(conn, plan);
    } catch (const DbError& e) {
        return e.description();
    }
    return {};
}

} // namespace

class TestMarcImport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in this order and feeds allOrNothing from the rows of
    // allOrNothing_data. No slot relies on an earlier one, as each starts with a fresh library.
    void importsBooks();
    void allOrNothing_data();
    void allOrNothing();
    void thousandCopies();
    void manyRecords();
    void command();
    void skipInvalid();
    void libraryOfCongress();
    void operaCollection();
    void realFilesCommand();
};

void TestMarcImport::importsBooks()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    // The highest number of the form TS plus six digits is 7, so generated numbers go on at
    // TS000008. TS00009 has only five digits and must not count, or the next number would be 10.
    tl.addBook(u"TS000007"_qs, u"已有"_qs);
    tl.addBook(u"TS00009"_qs, u"不是六位数字"_qs);
    const marcimport::Plan plan = marcimport::prepare(tl.conn(), iso2709({kLisp, kHong, kNoHoldings}), options());
    // Counts records, not books: these three records become four books, because kLisp has two
    // copies.
    QCOMPARE(plan.records, 3);
    QCOMPARE(plan.warnings, QStringList{
        u"第 3 条记录（001 x3）：ISBN“9780306406158”无效（ISBN 校验位不对，应为 7），已略去"_qs});
    marcimport::write(tl.conn(), plan);
    const QString today = values::formatDate(QDate::currentDate());
    // Closing punctuation is trimmed ("techniques /", "Graham, Paul.", "Plenum,"), but the colon
    // between title and subtitle stays. A bare year becomes 1 January of that year. The older
    // TS000007 is listed too, to show that the import left it alone.
    QCOMPARE(tl.dump(u"select * from 书籍信息 where 书籍编号 <> 'TS00009' order by 书籍编号"_qs),
             QStringList({
                 u"B0001|On Lisp : advanced techniques|文学|Graham, Paul|Prentice Hall|1994-01-01|%1|否"_qs.arg(today),
                 u"B0002|On Lisp : advanced techniques|文学|Graham, Paul|Prentice Hall|1994-01-01|%1|否"_qs.arg(today),
                 u"TS000007|已有|文学|作者|出版社|2001-01-01|2020-05-06|否"_qs,
                 u"TS000008|红楼梦|文学|曹雪芹著|人民文学出版社|2005-01-01|%1|否"_qs.arg(today),
                 u"TS000009|No holdings|文学||Plenum|2002-01-01|%1|否"_qs.arg(today),
             }).join(u'\n'));
    // Titles and copy details are looked at only where the library has them; the book rows above
    // are checked either way.
    if (bookdetails::available()) {
        // TS000009 is missing from this list because its invalid ISBN was dropped and the query
        // wants a non-empty one. The left join keeps a copy that has no details row, showing its
        // price as empty.
        QCOMPARE(tl.dump(u"select l.书籍编号, t.isbn, t.索书号, coalesce(d.价格, ''), t.出版年 from 书目复本 l "
                         "join 书目 t on t.书目编号 = l.书目编号 left join 复本详情 d on d.书籍编号 = l.书籍编号 "
                         "where t.isbn <> '' order by l.书籍编号"_qs),
                 QStringList({u"B0001|9780130305527|QA76.73.L23 G73 1994|USD39.95|1994"_qs,
                              u"B0002|9780130305527|QA76.73.L23 G73 1994|USD39.95|1994"_qs,
                              u"TS000008|9787111123453|I242.4/C123|CNY45.00|2005"_qs})
                     .join(u'\n'));
        // The record's 中图法 class is the title's, though its call number has a 书次号 of letters.
        QCOMPARE(tl.dump(u"select t.分类号 from 书目复本 l join 书目 t on t.书目编号 = l.书目编号 where l.书籍编号 = 'TS000008'"_qs),
                 u"I242.4"_qs);
        // The date column can hold only 2002-01-01, so the wording "c2002" survives in the title's
        // year and in the copy's note.
        QCOMPARE(tl.dump(u"select d.备注, t.出版年 from 复本详情 d join 书目复本 l on l.书籍编号 = d.书籍编号 "
                         "join 书目 t on t.书目编号 = l.书目编号 where d.书籍编号 = 'TS000009' order by d.书籍编号"_qs),
                 u"出版年：c2002|c2002"_qs);
        // One record is one title, its holdings the copies.
        QCOMPARE(tl.dump(u"select count(distinct 书目编号) from 书目复本 where 书籍编号 in ('B0001', 'B0002')"_qs), u"1"_qs);
        // The same ISBN again is imported, with a warning.
        marcimport::Options o = options();
        // A prefix in the options replaces the category's TS and starts a series of its own, hence
        // N000001. This plan is only prepared, never written; the warning already comes from
        // prepare.
        o.prefix = u"N"_qs;
        const marcimport::Plan again = marcimport::prepare(tl.conn(), iso2709({kHong}), o);
        QCOMPARE(again.warnings, QStringList{u"第 1 条记录（001 cn0002）：ISBN 9787111123453 已有书籍 TS000008（仍然导入）"_qs});
        QCOMPARE(again.books.at(0).row.at(0).toString(), u"N000001"_qs);
    }
}

void TestMarcImport::allOrNothing_data()
{
    // Each row gives the file, the category and the start of the expected message. Only the start
    // is compared, so a row may stop before a part that is awkward to spell out, such as a length
    // or a position.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    const QByteArray good = iso2709({kLisp, kHong});
    // The faulty record comes second, so a good record ahead of it must be held back as well.
    QTest::newRow("no title") << iso2709({kLisp, u"001 t1\n200 1 $f某人\n210   $d2001\n"_qs}) << u"文学"_qs
                              << u"第 2 条记录（001 t1）：没有书名（200 $a）。没有导入任何记录。"_qs;
    QTest::newRow("no date") << iso2709({u"001 d1\n245 00$aUndated\n"_qs, kHong}) << u"文学"_qs
                             << u"有 1 条记录没有出版年（008/07-10、264 或 260 $c）：第 1 条记录（001 d1）。没有导入任何记录。"_qs;
    // OLD1 is the one book allOrNothing puts in the library. The replacement works on a copy,
    // leaving kLisp unchanged for the other rows.
    QTest::newRow("number exists") << iso2709({kHong, QString(kLisp).replace(u"B0002"_qs, u"OLD1"_qs)}) << u"文学"_qs
                                   << u"第 2 条记录（001 ocm0001）：书籍编号“OLD1”已经存在。没有导入任何记录。"_qs;
    // B0001 is not in the library here; the second record clashes with the first one of the same
    // file and gets the same message.
    QTest::newRow("number twice in the file") << iso2709({kLisp, kLisp}) << u"文学"_qs
                                              << u"第 2 条记录（001 ocm0001）：书籍编号“B0001”已经存在。没有导入任何记录。"_qs;
    // Ten bytes are cut from the end, so the last record is shorter than the length in its leader.
    QTest::newRow("record cut off") << good.left(good.size() - 10) << u"文学"_qs
                                    << u"第 2 条记录：文件在记录中间结束（记录长度"_qs;
    QTest::newRow("title too long") << iso2709({u"001 l1\n245 00$a"_qs + QString(1001, u'长') + u"\n260   $c2001\n"_qs})
                                    << u"文学"_qs << u"第 1 条记录（001 l1）：书名"_qs;
    QTest::newRow("no such category") << good << u"不存在"_qs << u"图书类别“不存在”不存在：请先添加这个类别。"_qs;
    // Bytes the record's encoding cannot have.
    QTest::newRow("marked utf-8, written in marc-8")
        << iso2709({kLisp, u"LDR 00000nam a2200000 a 4500\n001 m8\n245 00$aMüller\n260   $c2001\n"_qs}, "marc8") << u"文学"_qs
        << u"第 2 条记录（001 m8）：字段 245 的内容不是 UTF-8 编码，而记录头（leader/09 为“a”）标明是 UTF-8。没有导入任何记录。"_qs;
    QByteArray nul = iso2709({kLisp});
    // Overwrites the third character of the barcode in place. The size does not change, so the
    // record's lengths and offsets still hold and the NUL is the only thing wrong.
    nul[nul.indexOf("B0002") + 2] = '\0';
    QTest::newRow("NUL in a barcode") << nul << u"文学"_qs << u"第 1 条记录（001 ocm0001）：第 "_qs;
}

void TestMarcImport::allOrNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, category);
    QFETCH(QString, message);
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    tl.addBook(u"OLD1"_qs, u"已有"_qs);
    const QString got = importError(tl.conn(), bytes, options(category));
    // Passing the actual text to QVERIFY2 shows the whole message on failure, not just that the
    // start differed.
    QVERIFY2(got.startsWith(message), qPrintable(got));
    // The one remaining book is OLD1: nothing of the refused file was stored, not even its good
    // records.
    QCOMPARE(tl.count(u"书籍信息"_qs), 1);
}

void TestMarcImport::thousandCopies()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    QString rec = u"001 many\n245 00$aMany copies\n260   $c1999\n"_qs;
    // Zero-padded to four digits, so 7 gives M0007 and 1000 gives M1000. In ISO 2709 such a field
    // takes a 12-byte directory entry and 10 bytes of data, about 22,000 bytes for the thousand,
    // well under the 99,999 a five-digit record length can state.
    for (int i = 1; i <= 1000; ++i) rec += u"852   $pM%1\n"_qs.arg(i, 4, 10, QChar(u'0'));
    QCOMPARE(importError(tl.conn(), iso2709({rec}), options()), QString());
    QCOMPARE(tl.count(u"书籍信息"_qs, u"书名 = 'Many copies'"_qs), 1000);
}

// More records than one statement writes: every book and its details
// arrive, and the warnings keep the order of the records they name.
void TestMarcImport::manyRecords()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    tl.addBook(u"OLD1"_qs, u"已有"_qs);
    // OLD2 gets an ISBN so that record 140 below meets one that is already in the library.
    books::Extra isbn;
    isbn.details.isbn = u"9787111123453"_qs;
    books::add(tl.conn(), {u"OLD2"_qs, u"已有"_qs, u"文学"_qs, QString(), QString(), u"2001-01-01"_qs, u"2020-01-01"_qs, u"否"_qs}, isbn);
    QStringList records, warnings;
    for (int i = 1; i <= 150; ++i) {
        QString r = u"001 r%1\n245 00$aBook %1\n260   $c2001\n"_qs.arg(i);
        const QString where = u"第 %1 条记录（001 r%1）："_qs.arg(i);
        // Records 3, 6, 9 and so on to 150 share one ISBN: 50 records and 49 warnings, each naming
        // record 3, the first to have it, and not the one just before.
        if (i % 3 == 0) {
            r += u"020   $a9780306406157\n"_qs;
            if (i > 3) warnings << where + u"ISBN 9780306406157 与第 3 条记录（001 r3）相同（仍然导入）"_qs;
        }
        // Neither 100 nor 140 is divisible by 3, so each of these records has a single ISBN and
        // earns exactly one warning. The expected list grows in record order, which is the order
        // the plan must keep.
        if (i == 100) {
            r += u"020   $a9780306406158\n"_qs;
            warnings << where + u"ISBN“9780306406158”无效（ISBN 校验位不对，应为 7），已略去"_qs;
        }
        if (i == 140) {
            r += u"020   $a978-7-111-12345-3\n"_qs;
            // An ISBN already in the library can be found only where details are stored, so this
            // warning is expected only then. Repeats within the file are noticed in any case.
            if (bookdetails::available()) warnings << where + u"ISBN 9787111123453 已有书籍 OLD2（仍然导入）"_qs;
        }
        records << r;
    }
    const marcimport::Plan plan = marcimport::prepare(tl.conn(), iso2709(records), options());
    QCOMPARE(plan.warnings, warnings);
    marcimport::write(tl.conn(), plan);
    // 150 imported books plus OLD1 and OLD2.
    QCOMPARE(tl.count(u"书籍信息"_qs), 152);
    // Neither old book has a TS number, so record i gets number i and the last one shows that the
    // series ran through without a gap.
    QCOMPARE(tl.dump(u"select 书名 from 书籍信息 where 书籍编号 = 'TS000150'"_qs), u"Book 150"_qs);
    if (bookdetails::available()) {
        // The 50 sharing an ISBN, record 140 and OLD2 make 52; record 100 lost its invalid one.
        QCOMPARE(tl.dump(u"select count(*) from 书目 where isbn <> ''"_qs), u"52"_qs);
        QCOMPARE(tl.dump(u"select l.书籍编号 from 书目 t join 书目复本 l on l.书目编号 = t.书目编号 "
                         "where t.isbn = '9787111123453' order by l.书籍编号"_qs),
                 u"OLD2\nTS000140"_qs);
        // One title for each book: an equal ISBN alone does not put records under a common title.
        QCOMPARE(tl.count(u"书目"_qs), 152);
    }
}

void TestMarcImport::command()
{
    if (TestLibrary::onServer()) QSKIP("the command's test runs on a library file");
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    QFile f(tl.dir() + u"/books.mrc"_qs);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(iso2709({kLisp, kHong, kNoHoldings}));
    f.close();
    // Closed while the other process works on the library, and opened again below before the
    // result is read.
    tl.conn().close();
    // Forcing the flavour makes the program look for the title in 200 $a, which kLisp lacks as it
    // has 245. Left to itself, the second run reads the same file whole.
    const ProgramRun bad = runProgram(LENDRA_ADMIN_PROGRAM, {u"import-marc"_qs, u"books.mrc"_qs, u"--category"_qs,
                                                             u"文学"_qs, u"--flavour"_qs, u"unimarc"_qs},
                                      tl.dir());
    QCOMPARE(bad.code, 2);
    QVERIFY2(bad.out.contains(u"第 1 条记录（001 ocm0001）：没有书名（200 $a）。没有导入任何记录。"_qs), qPrintable(bad.out));
    const ProgramRun ok = runProgram(LENDRA_ADMIN_PROGRAM, {u"import-marc"_qs, u"books.mrc"_qs, u"--category"_qs,
                                                            u"文学"_qs, u"--number-prefix"_qs, u"M-"_qs},
                                     tl.dir());
    QCOMPARE(ok.code, 0);
    QVERIFY2(ok.out.contains(u"已从 3 条 MARC 记录导入 4 本图书（类别“文学”）。"_qs), qPrintable(ok.out));
    QVERIFY2(ok.out.contains(u"注意：第 3 条记录（001 x3）：ISBN"_qs), qPrintable(ok.out));
    tl.conn().open(Connection::libraryText());
    // The barcodes stay as they are and the prefix applies only to the two books without one.
    // Exactly four books also means that the failed run left nothing behind.
    QCOMPARE(tl.dump(u"select 书籍编号 from 书籍信息 order by 书籍编号"_qs), u"B0001\nB0002\nM-000001\nM-000002"_qs);
}

void TestMarcImport::skipInvalid()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    tl.addBook(u"OLD1"_qs, u"已有"_qs);
    const QString undated = u"001 d1\n245 00$aUndated\n260   $c[n.d.]\n"_qs;
    // B9 is free and OLD1 is taken, so one copy of this record could go in and the other could
    // not.
    const QString taken = u"001 t1\n245 00$aTaken\n260   $c1999\n852   $pB9\n852   $pOLD1\n"_qs;
    // The line break after the first record belongs to none of them; it must neither upset the
    // reading nor turn up among the refused records.
    const QByteArray file = iso2709({kLisp}) + "\r\n" + iso2709({undated}) + iso2709({kHong}) + iso2709({taken});
    // By default every undated record is named, with the ways on.
    const QString got = importError(tl.conn(), iso2709({kLisp, undated, kHong, undated}), options());
    QVERIFY2(got.startsWith(u"有 2 条记录没有出版年（008/07-10、264 或 260 $c）：第 2 条记录（001 d1）、第 4 条记录（001 d1）。没有导入任何记录。"_qs),
             qPrintable(got));
    QVERIFY2(got.contains(u"--undated-year"_qs) && got.contains(u"--skip-invalid"_qs), qPrintable(got));
    QCOMPARE(tl.count(u"书籍信息"_qs), 1);

    marcimport::Options o = options();
    o.skipInvalid = true;
    const marcimport::Plan plan = marcimport::prepare(tl.conn(), file, o);
    // Refused records are counted here too: two accepted and two refused.
    QCOMPARE(plan.records, 4);
    QCOMPARE(int(plan.rejected.size()), 2);
    QCOMPARE(plan.rejected[0].reason, u"第 2 条记录（001 d1）：没有出版年（008/07-10、264 或 260 $c）。"_qs);
    QVERIFY(plan.rejected[0].undated);
    QCOMPARE(plan.rejected[1].reason, u"第 4 条记录（001 t1）：书籍编号“OLD1”已经存在。"_qs);
    // The refused records byte for byte, without what lay between them;
    // a record refused for one copy takes none of its copies in.
    QCOMPARE(marcimport::rejectedFile(file, plan), iso2709({undated}) + iso2709({taken}));
    marcimport::write(tl.conn(), plan);
    // The undated record has no barcode and stands before kHong, yet kHong gets TS000001: a
    // refused record uses up no number.
    QCOMPARE(tl.dump(u"select 书籍编号 from 书籍信息 order by 书籍编号"_qs), u"B0001\nB0002\nOLD1\nTS000001"_qs);

    // With a year for undated records, the text the record gave is kept.
    marcimport::Options year = options();
    year.undatedYear = 1900;
    year.prefix = u"U"_qs;
    const marcimport::Plan dated = marcimport::prepare(tl.conn(), iso2709({undated}), year);
    // Counts the records whose year came from the option and not from the record itself.
    QCOMPARE(dated.undated, 1);
    QCOMPARE(dated.books.at(0).row.at(5).toString(), u"1900-01-01"_qs);
    QCOMPARE(dated.books.at(0).details.note, u"出版年：[n.d.]（不详，导入时定为 1900 年）"_qs);

    // A record its encoding refuses is set aside like any other.
    QByteArray nul = iso2709({u"001 z1\n245 00$aZero\n260   $c2001\n852   $pZ1\n"_qs});
    // Searching with the field terminator (1E) finds the barcode at the end of its field. The NUL
    // replaces only the "1", so the record keeps its length and its terminator.
    nul[nul.indexOf("Z1\x1e") + 1] = '\0';
    const marcimport::Plan zero = marcimport::prepare(tl.conn(), nul + iso2709({kNoHoldings}), o);
    QCOMPARE(int(zero.rejected.size()), 1);
    QVERIFY2(zero.rejected[0].reason.startsWith(u"第 1 条记录（001 z1）：第 "_qs), qPrintable(zero.rejected[0].reason));
    QVERIFY2(zero.rejected[0].reason.contains(u"NUL"_qs), qPrintable(zero.rejected[0].reason));
    // rejectedFile is given the same bytes the plan was prepared from, and returns the refused
    // record with its NUL still in it.
    QCOMPARE(marcimport::rejectedFile(nul + iso2709({kNoHoldings}), zero), nul);
    QCOMPARE(int(zero.books.size()), 1);
}

void TestMarcImport::libraryOfCongress()
{
    const QByteArray lc = realfiles::lcSample();
    if (lc.isEmpty()) QSKIP("the Library of Congress sample (Debian's idzebra-2.0-examples) is not installed");
    TestLibrary tl;
    tl.addBookCategory(u"外文"_qs, u"W"_qs);
    // Whole by default: "19uu" in 008 is 1900, leader ends of "45  " and
    // record ends written twice at the end of the file are read as they are.
    const marcimport::Plan plan = marcimport::prepare(tl.conn(), lc, options(u"外文"_qs));
    QCOMPARE(plan.records, 24);
    QCOMPARE(int(plan.books.size()), 24);
    marcimport::write(tl.conn(), plan);
    QCOMPARE(tl.count(u"书籍信息"_qs), 24);
    // The date column needs a real date, while the note checked next keeps "19uu" as the record
    // had it.
    QCOMPARE(tl.dump(u"select 出版日期 from 书籍信息 where 书籍编号 = 'W000020'"_qs), u"1900-01-01"_qs);
    if (bookdetails::available())
        QCOMPARE(tl.dump(u"select 备注 from 复本详情 where 书籍编号 = 'W000020'"_qs), u"出版年：19uu"_qs);
}

void TestMarcImport::operaCollection()
{
    const QByteArray opera = realfiles::operaCollection();
    if (opera.isEmpty()) QSKIP("the MARCXML opera collection (Debian's idzebra-2.0-examples) is not installed");
    TestLibrary tl;
    tl.addBookCategory(u"外文"_qs, u"W"_qs);
    const QString got = importError(tl.conn(), opera, options(u"外文"_qs));
    QVERIFY2(got.startsWith(u"有 2 条记录没有出版年（008/07-10、264 或 260 $c）：第 9 条记录（001 7688237）、"
                            "第 25 条记录（001 10439017）。没有导入任何记录。"_qs),
             qPrintable(got));

    marcimport::Options skip = options(u"外文"_qs);
    skip.skipInvalid = true;
    const marcimport::Plan some = marcimport::prepare(tl.conn(), opera, skip);
    // 41 accepted and 2 refused make up the 43 records that the run with a substitute year takes
    // in below.
    QCOMPARE(int(some.books.size()), 41);
    QCOMPARE(int(some.rejected.size()), 2);
    // The refused records, in a document that YAZ's own reader takes.
    const QString rejects = tl.dir() + u"/rejects.xml"_qs;
    QFile f(rejects);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(marcimport::rejectedFile(opera, some));
    f.close();
    QProcess dump;
    dump.start(u"yaz-marcdump"_qs, {u"-i"_qs, u"marcxml"_qs, rejects});
    // This is also false if yaz-marcdump cannot be started, so without that program the test fails
    // and is not skipped.
    QVERIFY(dump.waitForFinished(30000));
    QCOMPARE(dump.exitCode(), 0);
    QStringList ids;
    for (const QString& line : QString::fromUtf8(dump.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(u"001 "_qs)) ids << line.mid(4).trimmed();
    // The same two records the default run named, in file order.
    QCOMPARE(ids, QStringList({u"7688237"_qs, u"10439017"_qs}));

    marcimport::Options year = options(u"外文"_qs);
    year.undatedYear = 1900;
    // The earlier plan was never written, so the library is still empty and the numbers begin at
    // W000001.
    const marcimport::Plan all = marcimport::prepare(tl.conn(), opera, year);
    QCOMPARE(int(all.books.size()), 43);
    QCOMPARE(all.undated, 2);
    marcimport::write(tl.conn(), all);
    QCOMPARE(tl.count(u"书籍信息"_qs), 43);
    // "[49 i.e. 1974]" and "19uu" with "[19--]".
    QCOMPARE(tl.dump(u"select 出版日期 from 书籍信息 where 书籍编号 in ('W000040', 'W000042') order by 书籍编号"_qs),
             u"1974-01-01\n1900-01-01"_qs);
    if (bookdetails::available())
        QCOMPARE(tl.dump(u"select 备注 from 复本详情 where 书籍编号 = 'W000040'"_qs), u"出版年：[49 i.e. 1974]"_qs);
}

void TestMarcImport::realFilesCommand()
{
    if (TestLibrary::onServer()) QSKIP("the command's test runs on a library file");
    const QByteArray opera = realfiles::operaCollection();
    if (opera.isEmpty()) QSKIP("the MARCXML opera collection (Debian's idzebra-2.0-examples) is not installed");
    TestLibrary tl;
    tl.addBookCategory(u"外文"_qs, u"W"_qs);
    QFile f(tl.dir() + u"/opera.xml"_qs);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(opera);
    f.close();
    tl.conn().close();
    // Shared by the three runs; file names are relative to the library's directory, which is
    // handed to runProgram.
    const QStringList args{u"import-marc"_qs, u"opera.xml"_qs, u"--category"_qs, u"外文"_qs};
    const ProgramRun stop = runProgram(LENDRA_ADMIN_PROGRAM, args, tl.dir());
    QCOMPARE(stop.code, 2);
    QVERIFY2(stop.out.contains(u"--undated-year"_qs), qPrintable(stop.out));
    // Here the option takes a file name, and the refused records are written to it.
    const ProgramRun ok = runProgram(LENDRA_ADMIN_PROGRAM, args + QStringList{u"--skip-invalid"_qs, u"opera-不合格.xml"_qs},
                                     tl.dir());
    QCOMPARE(ok.code, 0);
    // This message counts only the accepted records, unlike plan.records, which includes the
    // refused ones.
    QVERIFY2(ok.out.contains(u"已从 41 条 MARC 记录导入 41 本图书（类别“外文”）。"_qs), qPrintable(ok.out));
    QVERIFY2(ok.out.contains(u"有 2 条不合格的记录没有导入，已原样写入“opera-不合格.xml”。"_qs), qPrintable(ok.out));
    QVERIFY(QFile::exists(tl.dir() + u"/opera-不合格.xml"_qs));
    // The file of refused records is never overwritten.
    const ProgramRun again = runProgram(LENDRA_ADMIN_PROGRAM, args + QStringList{u"--skip-invalid"_qs, u"opera-不合格.xml"_qs},
                                        tl.dir());
    // The file from the run before is still there, so the program must stop; the count below shows
    // that it did not import the 41 books a second time.
    QVERIFY(again.code != 0);
    tl.conn().open(Connection::libraryText());
    QCOMPARE(tl.count(u"书籍信息"_qs), 41);
}

// Runs without a GUI application, as these tests need no display. The .moc file has to be included
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMarcImport)
#include "test_marcimport.moc"
