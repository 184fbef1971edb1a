/*
 * Checks the import of MARC records into a library, from the bytes of a file to the rows in the
 * book and detail tables. The work has two steps: prepare reads all records, assigns book numbers
 * and collects warnings in a Plan, and write stores that plan. A record that cannot be imported
 * stops the whole file, so the refusal tests look at the message and at the unchanged number of
 * books. The last test drives the same import through the admin program.
 */
#include "bookdetails.h"
#include "marcfixture.h"
#include "marcimport.h"
#include "testlibrary.h"
#include "values.h"

#include <QDate>
#include <QFile>
#include <QTest>

using marcfixture::iso2709;

namespace {

// One record with two barcodes gives two books, B0001 and B0002, that share all other values.
const QString kLisp = u"001 ocm0001\n"
                      "008 930609s1994    cou      b    001 0 eng  \n"
                      "020   $a0-13-030552-9$cUSD39.95\n"
                      "050 00$aQA76.73.L23$bG73 1994\n"
                      "100 1 $aGraham, Paul.\n"
                      "245 10$aOn Lisp :$badvanced techniques /\n"
                      "264  1$bPrentice Hall,$c1993.\n"
                      "852   $pB0001\n"
                      "852   $pB0002\n"_qs;
// There is no barcode in 905, so the import has to make up the number. Several tests rely on this.
const QString kHong = u"001 cn0002\n"
                      "010   $a978-7-111-12345-3$dCNY45.00\n"
                      "200 1 $a红楼梦$f曹雪芹著\n"
                      "210   $c人民文学出版社$d2005\n"
                      "690   $aI242.4\n"
                      "905   $eC123\n"_qs;
// The ISBN is wrong in its last digit: the weighted sum of the first twelve is 93, so it should be
// 7, not 8. The book is imported without it.
const QString kNoHoldings = u"001 x3\n"
                            "020   $a9780306406158\n"
                            "245 00$aNo holdings.\n"
                            "260   $bPlenum,$cc2002.\n"_qs;

marcimport::Options options(const QString& category = u"文学"_qs)
{
    marcimport::Options o;
    o.category = category;
    return o;
}

// Returns the refusal of either step, or an empty string when the books were written.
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
    void importsBooks();
    void allOrNothing_data();
    void allOrNothing();
    void thousandCopies();
    void manyRecords();
    void command();
};

void TestMarcImport::importsBooks()
{
    TestLibrary tl;
    // The category's code TS is the prefix of the numbers made up for books without a barcode.
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    tl.addBook(u"TS000007"_qs, u"已有"_qs);
    // Five digits after the prefix do not fit the pattern of six, so this number is left out when
    // the highest one is sought. The next numbers are 8 and 9, following TS000007.
    tl.addBook(u"TS00009"_qs, u"不是六位数字"_qs);
    const marcimport::Plan plan = marcimport::prepare(tl.conn(), iso2709({kLisp, kHong, kNoHoldings}), options());
    // Counts records, not books: these three give four books.
    QCOMPARE(plan.records, 3);
    QCOMPARE(plan.warnings, QStringList{
        u"第 3 条记录（001 x3）：ISBN“9780306406158”无效（ISBN 校验位不对，应为 7），已略去"_qs});
    marcimport::write(tl.conn(), plan);
    const QString today = values::formatDate(QDate::currentDate());
    // The registration date is the day of the import. The publication year is filled up to the
    // first of January.
    QCOMPARE(tl.dump(u"select * from 书籍信息 where 书籍编号 <> 'TS00009' order by 书籍编号"_qs),
             QStringList({
                 u"B0001|On Lisp : advanced techniques|文学|Graham, Paul|Prentice Hall|1994-01-01|%1|否"_qs.arg(today),
                 u"B0002|On Lisp : advanced techniques|文学|Graham, Paul|Prentice Hall|1994-01-01|%1|否"_qs.arg(today),
                 u"TS000007|已有|文学|作者|出版社|2001-01-01|2020-05-06|否"_qs,
                 u"TS000008|红楼梦|文学|曹雪芹著|人民文学出版社|2005-01-01|%1|否"_qs.arg(today),
                 u"TS000009|No holdings|文学||Plenum|2002-01-01|%1|否"_qs.arg(today),
             }).join(u'\n'));
    // The detail table is optional. The third record has no valid ISBN, call number or price, so
    // TS000009 gets no row there.
    if (bookdetails::available()) {
        QCOMPARE(tl.dump(u"select * from 图书详情 order by 书籍编号"_qs),
                 QStringList({u"B0001|9780130305527|QA76.73.L23 G73 1994|USD39.95|0|"_qs,
                              u"B0002|9780130305527|QA76.73.L23 G73 1994|USD39.95|0|"_qs,
                              u"TS000008|9787111123453|I242.4/C123|CNY45.00|0|"_qs})
                     .join(u'\n'));
        // The same ISBN again is imported, with a warning.
        marcimport::Options o = options();
        // A prefix in the options replaces the category's code and starts a series of its own at
        // 000001.
        o.prefix = u"N"_qs;
        const marcimport::Plan again = marcimport::prepare(tl.conn(), iso2709({kHong}), o);
        QCOMPARE(again.warnings, QStringList{u"第 1 条记录（001 cn0002）：ISBN 9787111123453 已有书籍 TS000008（仍然导入）"_qs});
        // The number is already fixed in the plan, before anything is written.
        QCOMPARE(again.books.at(0).row.at(0).toString(), u"N000001"_qs);
    }
}

void TestMarcImport::allOrNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    const QByteArray good = iso2709({kLisp, kHong});
    // The bad record comes second, after a good one, so this also shows that the first is not
    // kept.
    QTest::newRow("no title") << iso2709({kLisp, u"001 t1\n200 1 $f某人\n210   $d2001\n"_qs}) << u"文学"_qs
                              << u"第 2 条记录（001 t1）：没有书名（200 $a）。没有导入任何记录。"_qs;
    QTest::newRow("no date") << iso2709({u"001 d1\n245 00$aUndated\n"_qs, kHong}) << u"文学"_qs
                             << u"第 1 条记录（001 d1）：没有出版年（008/07-10、264 或 260 $c）。没有导入任何记录。"_qs;
    // The second barcode is changed to the number of the book that the test puts in the library
    // beforehand.
    QTest::newRow("number exists") << iso2709({kHong, QString(kLisp).replace(u"B0002"_qs, u"OLD1"_qs)}) << u"文学"_qs
                                   << u"第 2 条记录（001 ocm0001）：书籍编号“OLD1”已经存在。没有导入任何记录。"_qs;
    // Here the clash is within the file; the library does not hold B0001, so the numbers planned
    // so far have to be checked too.
    QTest::newRow("number twice in the file") << iso2709({kLisp, kLisp}) << u"文学"_qs
                                              << u"第 2 条记录（001 ocm0001）：书籍编号“B0001”已经存在。没有导入任何记录。"_qs;
    // The expected text stops short of the lengths, as the test compares only the beginning of the
    // message.
    QTest::newRow("record cut off") << good.left(good.size() - 10) << u"文学"_qs
                                    << u"第 2 条记录：文件在记录中间结束（记录长度"_qs;
    QTest::newRow("title too long") << iso2709({u"001 l1\n245 00$a"_qs + QString(1001, u'长') + u"\n260   $c2001\n"_qs})
                                    << u"文学"_qs << u"第 1 条记录（001 l1）：书名"_qs;
    // A missing category is not created on the way. It concerns the whole file, so the message
    // names no record.
    QTest::newRow("no such category") << good << u"不存在"_qs << u"图书类别“不存在”不存在：请先添加这个类别。"_qs;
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
    QVERIFY2(got.startsWith(message), qPrintable(got));
    // Just OLD1 is left, so neither the bad record nor its good neighbours were written.
    QCOMPARE(tl.count(u"书籍信息"_qs), 1);
}

void TestMarcImport::thousandCopies()
{
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs, u"TS"_qs);
    QString rec = u"001 many\n245 00$aMany copies\n260   $c1999\n"_qs;
    for (int i = 1; i <= 1000; ++i) rec += u"852   $pM%1\n"_qs.arg(i, 4, 10, QChar(u'0'));
    // An empty string means that both steps went through.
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
    // Gives the existing book the ISBN that record 140 will bring, so that one warning stems from
    // the library and not from the file.
    if (bookdetails::available()) bookdetails::save(tl.conn(), u"OLD1"_qs, {u"9787111123453"_qs, {}, {}, 0, {}});
    QStringList records, warnings;
    for (int i = 1; i <= 150; ++i) {
        QString r = u"001 r%1\n245 00$aBook %1\n260   $c2001\n"_qs.arg(i);
        const QString where = u"第 %1 条记录（001 r%1）："_qs.arg(i);
        // Fifty records, 3 to 150, share one ISBN. The first brings no warning; the other 49 each
        // point back to record 3, not to the one just before.
        if (i % 3 == 0) {
            r += u"020   $a9780306406157\n"_qs;
            if (i > 3) warnings << where + u"ISBN 9780306406157 与第 3 条记录（001 r3）相同（仍然导入）"_qs;
        }
        // 100 is no multiple of 3, so this record has the invalid ISBN alone and ends up without
        // details. Likewise 140 below carries a single ISBN.
        if (i == 100) {
            r += u"020   $a9780306406158\n"_qs;
            warnings << where + u"ISBN“9780306406158”无效（ISBN 校验位不对，应为 7），已略去"_qs;
        }
        if (i == 140) {
            r += u"020   $a978-7-111-12345-3\n"_qs;
            if (bookdetails::available()) warnings << where + u"ISBN 9787111123453 已有书籍 OLD1（仍然导入）"_qs;
        }
        records << r;
    }
    const marcimport::Plan plan = marcimport::prepare(tl.conn(), iso2709(records), options());
    // Compares the order as well: the warnings for 100 and 140 must stand between those for 99 and
    // 102, and 138 and 141, although they have different causes.
    QCOMPARE(plan.warnings, warnings);
    marcimport::write(tl.conn(), plan);
    // OLD1 and the 150 imported books.
    QCOMPARE(tl.count(u"书籍信息"_qs), 151);
    QCOMPARE(tl.dump(u"select 书名 from 书籍信息 where 书籍编号 = 'TS000150'"_qs), u"Book 150"_qs);
    if (bookdetails::available()) {
        // OLD1, the fifty books with the shared ISBN and book 140 make 52; the other books have
        // nothing to store as details.
        QCOMPARE(tl.count(u"图书详情"_qs), 52);
        QCOMPARE(tl.dump(u"select 书籍编号 from 图书详情 where ISBN = '9787111123453' order by 书籍编号"_qs),
                 u"OLD1\nTS000140"_qs);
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
    // The program opens the library file itself, so the test gives up its own connection first and
    // opens it again to look at the result.
    tl.conn().close();
    // The first record is MARC 21, but the option forces UNIMARC. Its title is then sought in 200
    // $a and not found, and the program ends with code 2.
    const ProgramRun bad = runProgram(LENDRA_ADMIN_PROGRAM, {u"import-marc"_qs, u"books.mrc"_qs, u"--category"_qs,
                                                             u"文学"_qs, u"--flavour"_qs, u"unimarc"_qs},
                                      tl.dir());
    QCOMPARE(bad.code, 2);
    QVERIFY2(bad.out.contains(u"第 1 条记录（001 ocm0001）：没有书名（200 $a）。没有导入任何记录。"_qs), qPrintable(bad.out));
    // Without the option the flavour is detected. Two barcodes and two made-up numbers give four
    // books from three records.
    const ProgramRun ok = runProgram(LENDRA_ADMIN_PROGRAM, {u"import-marc"_qs, u"books.mrc"_qs, u"--category"_qs,
                                                            u"文学"_qs, u"--number-prefix"_qs, u"M-"_qs},
                                     tl.dir());
    QCOMPARE(ok.code, 0);
    QVERIFY2(ok.out.contains(u"已从 3 条 MARC 记录导入 4 本图书（类别“文学”）。"_qs), qPrintable(ok.out));
    QVERIFY2(ok.out.contains(u"注意：第 3 条记录（001 x3）：ISBN"_qs), qPrintable(ok.out));
    tl.conn().open(Connection::libraryText());
    // B0001 could not have been imported now if the failed run had left it behind.
    QCOMPARE(tl.dump(u"select 书籍编号 from 书籍信息 order by 书籍编号"_qs), u"B0001\nB0002\nM-000001\nM-000002"_qs);
}

QTEST_GUILESS_MAIN(TestMarcImport)
#include "test_marcimport.moc"
