/*
 * Turns short text records into ISO 2709 or MARCXML bytes, reads them with marc::Reader and
 * compares the book that marc::map makes of each with the expected values. Most mapping tests send
 * one record through both formats, which must agree. Trouble shows in two ways: a record with bad
 * content comes back from next() with `invalid` set and reading goes on, while a broken structure
 * throws DbError from the reader. An invalid record must not be mapped, as map() throws on it.
 * Reading a file into bytes is tested apart from parsing, with a pipe and with a file cut short
 * meanwhile.
 */
#include "dberror.h"
#include "marc.h"
#include "marcfixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <cstring>

using marcfixture::iso2709;
using marcfixture::marcXml;

namespace {

// A MARC 21 record, one field a line: tag, indicators, then subfields after "$". Its copies are in
// two different fields, 852 and 876, and both must give barcodes. Several tests use it as the good
// record beside a bad one, known by its 001, "ocm0001".
const QString kLisp = u"001 ocm0001\n"
                      "008 930609s1994    cou      b    001 0 eng  \n"
                      "020   $a0-13-030552-9 (pbk.)$cUSD39.95\n"
                      "050 00$aQA76.73.L23$bG73 1994\n"
                      "100 1 $aGraham, Paul.\n"
                      "245 10$aOn Lisp :$badvanced techniques for Common Lisp /$cPaul Graham.\n"
                      "264  1$aEnglewood Cliffs :$bPrentice Hall,$c[1993]\n"
                      "852   $pB0001\n"
                      "876   $pB0002\n"_qs;

// The CNMARC counterpart: the price is in 010 $d, the class in 690, and 905 holds both the
// barcodes ($b, repeated) and the 书次号 ($e). The author is in 701 as well as in 200 $f, so the
// mapping has to choose.
const QString kHongloumeng = u"001 cn0002\n"
                             "010   $a978-7-111-12345-3$dCNY45.00\n"
                             "200 1 $a红楼梦 :$e足本 /$f曹雪芹著\n"
                             "210   $a北京 :$c人民文学出版社,$d2005.\n"
                             "690   $aI242.4\n"
                             "701  0$a曹雪芹,$b(清)\n"
                             "905   $aNLC$bC0001$bC0002$eC123\n"_qs;

// Every mapped value of the first record, "|"-joined.
QString mapped(const QByteArray& bytes, marc::Encoding enc = marc::Encoding::Detect)
{
    // Format and flavour are left to detection, so each use of this helper tests that too; just
    // the encoding can be forced.
    marc::Reader reader(bytes, marc::Format::Detect, marc::Flavour::Detect, enc);
    marc::Record r;
    if (!reader.next(r)) return u"(no record)"_qs;
    const marc::Book b = marc::map(r);
    // Nine values in a fixed order, so a missing one still leaves its bar: a record that maps to
    // nothing gives eight bars. Copies are joined by "," and warnings by ";".
    return QStringList{b.title, b.author, b.publisher, b.date, b.isbn, b.callNumber, b.price,
                       b.barcodes.join(u','), b.warnings.join(u';')}
        .join(u'|');
}

} // namespace

class TestMarc : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
    void classNumbers_data();
    void classNumbers();
    void isbd_data();
    void isbd();
    void years_data();
    void years();
    void lineBreaks();
    void encodings_data();
    void encodings();
    void invalidBytes_data();
    void invalidBytes();
    void tooManyFields();
    void largeXmlRecord();
    void readFile();
    void severalRecords();
    void thousandCopies();
    void badInput_data();
    void badInput();
    void noExternalEntity();
};

void TestMarc::mapping_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    // The year is the 1994 of 008/07-10, not the [1993] of 264 $c. The ISBN loses "(pbk.)" and
    // becomes 13 digits: 978 and 013030552 give a weighted sum of 83, so the check digit is 7. The
    // closing "/", "," and "." of title, publisher and author are gone.
    QTest::newRow("MARC 21, every field") << kLisp
        << u"On Lisp : advanced techniques for Common Lisp|Graham, Paul|Prentice Hall|1994-01-01|9780130305527|"
           "QA76.73.L23 G73 1994|USD39.95|B0001,B0002|"_qs;
    // Each value comes from a fallback: 090 for 050, 110 for 100, and 260 $c because 008 has just
    // "19uu"; of its two years the first, 2003, counts. The ISBN's weighted sum is 90, which is 2
    // modulo 11, so its check digit should be 9, not 8: the number is left out and a warning kept.
    QTest::newRow("MARC 21, second choices") << u"001 x2\n"
        "008 930609s19uu    cou      b    001 0 eng  \n"
        "020   $a0-13-030552-8\n"
        "090   $aPZ7$b.R79\n"
        "110 2 $aUnesco.\n"
        "245 00$aAnnual report.\n"
        "260   $aParis :$bUnesco,$cc2003, printed 2004.\n"_qs
        << u"Annual report|Unesco|Unesco|2003-01-01||PZ7 .R79|||ISBN“0-13-030552-8”无效（ISBN 校验位不对，应为 9），已略去"_qs;
    // The 264 with second indicator 0 is passed over for the one with 1, and of two 700 fields the
    // first gives the author. Subfield $2 of 082 names the edition and stays out of the call
    // number.
    QTest::newRow("MARC 21, third choices") << u"001 x3\n"
        "082 04$a823.914$222\n"
        "245 14$aThe hobbit /\n"
        "264  0$bNot the publisher\n"
        "264  1$bAllen & Unwin,$c1937.\n"
        "700 1 $aTolkien, J. R. R.\n"
        "700 1 $aSecond, Author.\n"_qs
        << u"The hobbit|Tolkien, J. R. R.|Allen & Unwin|1937-01-01||823.914|||"_qs;
    // An 084 whose $2 is CLC goes before 050 and before an 084 of another scheme, wherever it
    // stands in the record.
    QTest::newRow("MARC 21, the 中图法 class first") << u"001 x5\n"
        "050 00$aPL2727$b.S2\n"
        "084   $aK825.6$2ktxt\n"
        "084   $aI247.5$2CLC\n"
        "245 00$a三体\n"_qs
        << u"三体|||||I247.5|||"_qs;
    QTest::newRow("MARC 21, nothing") << u"001 x4\n245 00$a\n"_qs << u"||||||||"_qs;
    // The 701 author goes before the one in 200 $f, and the call number is class and 书次号 joined by
    // "/".
    QTest::newRow("CNMARC, every field") << kHongloumeng
        << u"红楼梦 : 足本|曹雪芹, (清)|人民文学出版社|2005-01-01|9787111123453|I242.4/C123|CNY45.00|C0001,C0002|"_qs;
    // The check digit X stands for 10: the other nine digits sum to 144, which is 1 modulo 11. As
    // the ISBN gets 13 digits, a new check digit, 3, is worked out. A 书次号 without a class makes no
    // call number, so that value stays empty.
    QTest::newRow("CNMARC, author from 200 $f") << u"001 cn3\n"
        "010   $a7-111-12345-X\n"
        "200 1 $a三国演义$f罗贯中著\n"
        "210   $c中华书局$d1998\n"
        "905   $eA1\n"_qs
        << u"三国演义|罗贯中著|中华书局|1998-01-01|9787111123453||||"_qs;
    // Four digits inside a longer run are no year: 12345 is skipped, and 1998 comes before the
    // reprint's 2000.
    QTest::newRow("CNMARC, the year among longer numbers") << u"001 cn4\n"
        "200 1 $a水浒传\n"
        "210   $c中华书局$d印次 12345，1998（2000 重印）\n"_qs
        << u"水浒传||中华书局|1998-01-01|||||"_qs;
}

void TestMarc::mapping()
{
    QFETCH(QString, record);
    QFETCH(QString, expected);
    QCOMPARE(mapped(iso2709({record})), expected);
    QCOMPARE(mapped(marcXml({record})), expected);
}

void TestMarc::classNumbers_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("callNumber");
    QTest::addColumn<QString>("classNumber");
    // A CNMARC record without any class, to which rows add the fields they are about.
    const QString cn = u"001 c\n200 1 $a书\n210   $d2001\n"_qs;
    QTest::newRow("CNMARC 690, a 书次号 of letters") << kHongloumeng << u"I242.4/C123"_qs << u"I242.4"_qs;
    QTest::newRow("CNMARC 093 without 690") << cn + u"093   $aTP312\n905   $e15\n"_qs << u"TP312/15"_qs << u"TP312"_qs;
    // The order of the fields in the record does not decide: 690 is used although 093 comes first.
    QTest::newRow("CNMARC 690 before 093") << cn + u"093   $aZ1\n690   $aK825.6$v5\n"_qs << u"K825.6"_qs << u"K825.6"_qs;
    // A 690 without $a must not end the search, or the class in the second one would be lost.
    QTest::newRow("CNMARC an empty 690 passed over")
        << cn + u"690   $v5\n690   $aI247.5$v5\n"_qs << u"I247.5"_qs << u"I247.5"_qs;
    QTest::newRow("CNMARC no class") << cn + u"905   $e15\n"_qs << QString() << QString();
    QTest::newRow("MARC 21 084 clc") << u"001 x5\n050 00$aPL2727\n084   $aI247.5$2clc\n245 00$a三体\n"_qs
                                     << u"I247.5"_qs << u"I247.5"_qs;
    // The class number is filled from a 中图法 class alone; an 050 still serves as call number but
    // leaves it empty.
    QTest::newRow("MARC 21 050 is no 中图法 class") << kLisp << u"QA76.73.L23 G73 1994"_qs << QString();
}

void TestMarc::classNumbers()
{
    QFETCH(QString, record);
    QFETCH(QString, callNumber);
    QFETCH(QString, classNumber);
    for (const QByteArray& bytes : {iso2709({record}), marcXml({record})}) {
        marc::Reader reader(bytes, marc::Format::Detect, marc::Flavour::Detect, marc::Encoding::Detect);
        marc::Record r;
        QVERIFY(reader.next(r));
        const marc::Book b = marc::map(r);
        QCOMPARE(b.callNumber, callNumber);
        QCOMPARE(b.classNumber, classNumber);
    }
}

void TestMarc::isbd_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stripped");
    QTest::newRow("slash") << "On Lisp /" << "On Lisp";
    QTest::newRow("colon") << "On Lisp :" << "On Lisp";
    QTest::newRow("semicolon") << "Title ;" << "Title";
    QTest::newRow("comma") << "Prentice Hall," << "Prentice Hall";
    QTest::newRow("final point") << "Graham, Paul." << "Graham, Paul";
    // A point after a single letter marks an initial and stays, while the one after "Paul" above
    // is punctuation and goes.
    QTest::newRow("initial keeps point") << "Smith, J." << "Smith, J.";
    QTest::newRow("initials keep point") << "Tolkien, J.R.R." << "Tolkien, J.R.R.";
    // A slash is taken as punctuation after a space; here it belongs to the word. A comma needs no
    // space before it, as "Prentice Hall," shows.
    QTest::newRow("slash without space stays") << "TCP/" << "TCP/";
    // Stripping goes on after the first mark: the slash goes, then the point it uncovered.
    QTest::newRow("point then slash") << "Title. /" << "Title";
    QTest::newRow("nothing to strip") << u"红楼梦"_qs << u"红楼梦"_qs;
}

void TestMarc::isbd()
{
    QFETCH(QString, value);
    QFETCH(QString, stripped);
    QCOMPARE(marc::stripIsbd(value), stripped);
}

void TestMarc::years_data()
{
    QTest::addColumn<QString>("fixed"); // 008/07-10
    QTest::addColumn<QString>("dated"); // 260 $c
    QTest::addColumn<QString>("date");
    // The record's own wording, kept when the date was estimated or could not be read, and empty
    // when a plain year was found.
    QTest::addColumn<QString>("given");
    QTest::newRow("four digits in 008") << "1994" << "[c1993]" << "1994-01-01" << "";
    QTest::newRow("unknown years in 008") << "19uu" << "" << "1900-01-01" << "19uu";
    // Unknown digits count as 0, so 199u becomes 1990, and the given text shows that the year is
    // not exact.
    QTest::newRow("unknown year in 008") << "199u" << "" << "1990-01-01" << "199u";
    QTest::newRow("dashes in 008") << "19--" << "" << "1900-01-01" << "19--";
    QTest::newRow("brackets, i.e.") << "    " << "[49 i.e. 1974]" << "1974-01-01" << "[49 i.e. 1974]";
    // The year after "i.e." corrects the one before it, so here the later of two full years
    // counts, unlike in "c2003, printed 2004".
    QTest::newRow("corrected year") << "    " << "1880 [i.e. 1881]" << "1881-01-01" << "1880 [i.e. 1881]";
    QTest::newRow("copyright") << "uuuu" << "c1999." << "1999-01-01" << "c1999";
    QTest::newRow("plain year in $c") << "    " << "1977." << "1977-01-01" << "";
    QTest::newRow("a year in $c before a partial one in 008") << "19uu" << "c2003, printed 2004." << "2003-01-01"
                                                               << "c2003, printed 2004";
    // With a partial year on both sides 008 goes first; a full year in $c would have gone before
    // it, as in the row above.
    QTest::newRow("partial years in both") << "19uu" << "[19--]" << "1900-01-01" << "19uu";
    QTest::newRow("partial year in $c") << "    " << "[199-?]" << "1990-01-01" << "[199-?]";
    QTest::newRow("no date") << "    " << "[n.d.]" << "" << "[n.d.]";
    QTest::newRow("nothing") << "    " << "" << "" << "";
    // Two digits do not make a year: the date stays empty rather than a guess, and the text is
    // kept for the user.
    QTest::newRow("a number that is no year") << "    " << "[49]" << "" << "[49]";
}

void TestMarc::years()
{
    QFETCH(QString, fixed);
    QFETCH(QString, dated);
    QFETCH(QString, date);
    QFETCH(QString, given);
    // Each `fixed` value is exactly four characters, blanks included; a shorter one would shift
    // what follows in 008, where values are found by position.
    QString record = u"001 y1\n008 930609s%1    cou      b    001 0 eng  \n245 00$aA title\n"_qs.arg(fixed);
    // Without a dated text there is no 260 at all, so the rows with an empty `dated` also cover a
    // missing field.
    if (!dated.isEmpty()) record += u"260   $aParis :$bUnesco,$c%1\n"_qs.arg(dated);
    for (const QByteArray& bytes : {iso2709({record}), marcXml({record})}) {
        marc::Reader reader(bytes);
        marc::Record r;
        QVERIFY(reader.next(r));
        const marc::Book b = marc::map(r);
        QCOMPARE(b.date, date);
        QCOMPARE(b.dateGiven, given);
    }
}

void TestMarc::lineBreaks()
{
    // A TAB between title and subtitle, a CR and a TAB with spaces around in
    // the author: one space each.
    const QString record = u"001 t1\n245 00$a新樂府 七德舞\t美撥亂，陳王業也\n100 1 $aBai, \r\t  Juyi\n260   $bPublisher$c1990\n"_qs;
    for (const QByteArray& bytes : {iso2709({record}), marcXml({record})}) {
        marc::Reader reader(bytes);
        marc::Record r;
        QVERIFY(reader.next(r));
        const marc::Book b = marc::map(r);
        QCOMPARE(b.title, u"新樂府 七德舞 美撥亂，陳王業也"_qs);
        QCOMPARE(b.author, u"Bai, Juyi"_qs);
        QCOMPARE(b.publisher, u"Publisher"_qs);
        // This counts the values changed, not the characters: title and author make 2, although
        // the author alone had a CR and a TAB. The publisher had nothing to replace.
        QCOMPARE(b.spaced, 2);
    }
}

void TestMarc::encodings_data()
{
    QTest::addColumn<QString>("record");
    // What the bytes are really written in, which may differ from both the leader's mark and the
    // encoding given.
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("encoding"); // given; empty: detected
    QTest::addColumn<QString>("title");    // empty: refused
    // MARC 21's leader/09: blank is MARC-8, "a" UTF-8.
    const QString accents = u"LDR 00000nam  2200000 a 4500\n001 m8\n245 00$aMüller et Ça\n"_qs;
    const QString marked = u"LDR 00000nam a2200000 a 4500\n001 m8\n245 00$aMüller et Ça\n"_qs;
    const QString cjk = u"LDR 00000nam  2200000 a 4500\n001 e1\n245 00$a一 ok\n"_qs;
    const QString chinese = u"001 gb\n200 1 $a红楼梦\n"_qs;
    QTest::newRow("utf-8 detected") << chinese << QByteArray("utf-8") << "" << u"红楼梦"_qs;
    QTest::newRow("gb18030 detected") << chinese << QByteArray("gb18030") << "" << u"红楼梦"_qs;
    QTest::newRow("gb18030 given") << chinese << QByteArray("gb18030") << "gb18030" << u"红楼梦"_qs;
    QTest::newRow("marc-8 detected") << accents << QByteArray("marc8") << "" << u"Müller et Ça"_qs;
    QTest::newRow("marc-8 given") << accents << QByteArray("marc8") << "marc-8" << u"Müller et Ça"_qs;
    // An encoding given by the user is not second-guessed: the record is refused, not read as
    // GB18030 after all.
    QTest::newRow("gb18030 read as utf-8") << chinese << QByteArray("gb18030") << "utf-8" << "";
    // Written with escapes and 7-bit codes only, it is valid UTF-8 as well.
    QTest::newRow("marc-8 with an EACC escape") << cjk << QByteArray("marc8") << "" << u"一 ok"_qs;
    // The leader says UTF-8 but the accents are MARC-8 bytes, which are not valid UTF-8. The
    // record is refused instead of tried in another encoding; in the next row an encoding given
    // outright overrides the mark.
    QTest::newRow("marked utf-8, written in marc-8") << marked << QByteArray("marc8") << "" << "";
    QTest::newRow("marked utf-8, given as marc-8") << marked << QByteArray("marc8") << "marc-8" << u"Müller et Ça"_qs;
}

void TestMarc::encodings()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, charset);
    QFETCH(QString, encoding);
    QFETCH(QString, title);
    marc::Encoding enc = marc::Encoding::Detect;
    if (!encoding.isEmpty()) QVERIFY(marc::parseEncoding(encoding, enc));
    const QByteArray bytes = iso2709({record}, charset.constData());
    QVERIFY(!bytes.isEmpty());
    try {
        // MARC-8 writes an accent as a character of its own beside the letter, so the title may
        // come back decomposed. Composing it lets "u" with a separate diaeresis equal the "ü" of
        // the expected text. The title is the first of the joined values.
        const QString got = mapped(bytes, enc).section(u'|', 0, 0).normalized(QString::NormalizationForm_C);
        QCOMPARE(got, title);
    } catch (const DbError& e) {
        // Rows with an empty title must end here. If one were read after all, the comparison above
        // would fail, as each record has a title.
        QVERIFY2(title.isEmpty(), qPrintable(e.description()));
        QVERIFY2(e.description().contains(u"的内容不是 UTF-8 编码"_qs), qPrintable(e.description()));
    }
}

// Bytes a record's encoding cannot have refuse that record (named, with its
// 001 kept to name it by), and the next record is still read.
void TestMarc::invalidBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");
    // QQ and ZZ are placeholders for `patched` to overwrite once the record is encoded.
    const QString m8 = u"LDR 00000nam  2200000 a 4500\n001 bad1\n245 00$aTitle QQ here\n852   $pB1ZZ23\n"_qs;
    const QByteArray next = iso2709({kLisp});
    // Each replacement is two bytes, like the placeholder it takes the place of, so the length in
    // the leader and the offsets in the directory stay true. A different size would break the
    // record's structure and test another refusal.
    auto patched = [&](const char* from, const QByteArray& to, const char* charset = "marc8") {
        QByteArray b = iso2709({m8}, charset);
        const qsizetype at = b.indexOf(from);
        if (at < 0) qFatal("no %s", from);
        return b.replace(at, qsizetype(std::strlen(from)), to) + next;
    };
    // The message also shows the two bytes after the escape, the blank and "h" of " here".
    QTest::newRow("unknown escape") << patched("QQ", "\x1bQ") << u"字段 245：转义序列“ESC Q 0x20 h”不是 MARC-8 的。"_qs;
    QTest::newRow("unknown G0 set") << patched("QQ", "\x1b(") << u"字段 245：转义序列“ESC ( 0x20 h”不是 MARC-8 的。"_qs;
    QTest::newRow("C1 byte") << patched("QQ", "\x81x") << u"字段 245：字节 0x81 不是 MARC-8 字符。"_qs;
    QTest::newRow("NUL in a barcode") << patched("ZZ", QByteArray("\0x", 2)) << u"NUL（0x00）"_qs;
    QTest::newRow("NUL in a title, utf-8") << patched("QQ", QByteArray("\0x", 2), "utf-8") << u"NUL（0x00）"_qs;
}

void TestMarc::invalidBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    marc::Reader reader(bytes);
    marc::Record r;
    // An invalid record is still delivered, so that the caller can name it; next() does not throw
    // for it.
    QVERIFY(reader.next(r));
    QVERIFY2(r.invalid.contains(refusal), qPrintable(r.invalid));
    QCOMPARE(r.controlNumber(), u"bad1"_qs);
    QVERIFY_THROWS_EXCEPTION(DbError, marc::map(r));
    QVERIFY(reader.next(r));
    // The same Record object is used again, so the earlier refusal must be cleared by next().
    QCOMPARE(r.invalid, QString());
    QCOMPARE(r.controlNumber(), u"ocm0001"_qs);
}

void TestMarc::tooManyFields()
{
    QString rec = u"001 wide\n245 00$aWide\n"_qs;
    for (int i = 0; i < marc::kMaxFields; ++i) rec += u"500   $ax\n"_qs;
    // XML only: ISO 2709 gives a record's length in five digits, and 10,002 directory entries of
    // 12 bytes each would already pass 99,999.
    const QByteArray bytes = marcXml({rec, kLisp});
    marc::Reader reader(bytes);
    marc::Record r;
    QVERIFY(reader.next(r));
    // 001 and 245 come on top of the kMaxFields fields of the loop, hence 10002. The count goes on
    // past the limit, so the message has the full number.
    QCOMPARE(r.invalid, u"记录有 10002 个字段，最多 10000 个。"_qs);
    QCOMPARE(r.controlNumber(), u"wide"_qs);
    QVERIFY(reader.next(r));
    QCOMPARE(r.controlNumber(), u"ocm0001"_qs);
}

// An XML record of more than 1 MB is refused before its tree is built.
void TestMarc::largeXmlRecord()
{
    // 1,536,000 characters against a limit of 1,048,576 bytes. As the second record it also shows
    // that the one before it is still delivered.
    const QString rec = u"001 big\n245 00$aBig\n500   $a"_qs + QString(1500 * 1024, u'x') + u"\n"_qs;
    const QByteArray bytes = marcXml({kLisp, rec});
    marc::Reader reader(bytes);
    marc::Record r;
    QVERIFY(reader.next(r));
    try {
        reader.next(r);
        QFAIL("read");
    } catch (const DbError& e) {
        QCOMPARE(e.description(), u"第 2 条记录：记录超过 1 MB，不予读取。"_qs);
    }
}

// A MARC file is read, not mapped: a FIFO is the stream it is, and a file
// cut short while it is read says so (mapped, it was a SIGBUS).
void TestMarc::readFile()
{
    QTemporaryDir dir;
    const QByteArray bytes = iso2709({kLisp, kHongloumeng});
    const QString fifo = dir.filePath(u"records.fifo"_qs);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO waits for its other end, so writing from this thread would hang before
    // readFile could open it.
    std::thread writer([&] {
        QFile f(fifo);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    });
    QCOMPARE(marc::readFile(fifo), bytes);
    writer.join();

    const QString file = dir.filePath(u"growing.mrc"_qs);
    {
        // The inner block closes this descriptor before the cutter starts; left open, it would be
        // taken for the reader's and the file cut too early.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The size makes the read last long enough for the cut to fall inside it.
        QVERIFY(f.resize(qint64(256) * 1024 * 1024)); // sparse: nothing written
    }
    // Cut short as soon as the reader has it open.
    std::thread cutter([&] {
        // The links under /proc/self/fd show resolved paths, so a temporary directory reached
        // through a symbolic link would never match without this.
        const QByteArray target = QFile::encodeName(QFileInfo(file).canonicalFilePath());
        // The rounds are limited so that the thread ends, and join() returns, even if readFile
        // never opens the file.
        for (int i = 0; i < 200000; ++i) {
            for (int fd = 3; fd < 256; ++fd) {
                char link[4096];
                // readlink writes no ending NUL, so the length it returns is what delimits the
                // path.
                const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), link, sizeof link);
                if (n > 0 && QByteArray(link, n) == target) {
                    (void)!::truncate(target.constData(), 1000);
                    return;
                }
            }
            std::this_thread::yield();
        }
    });
    try {
        marc::readFile(file);
        // Joined on both ways out: destroying a std::thread that is still joinable ends the whole
        // program.
        cutter.join();
        QFAIL("read");
    } catch (const DbError& e) {
        cutter.join();
        QVERIFY2(e.description().startsWith(u"文件在导入中被改动：“%1”"_qs.arg(file)), qPrintable(e.description()));
    }
    QVERIFY_THROWS_EXCEPTION(DbError, marc::readFile(dir.path()));
}

void TestMarc::severalRecords()
{
    // Records in either format, the flavour decided per record; line breaks
    // between ISO 2709 records are tolerated.
    for (const QByteArray& bytes : {iso2709({kLisp}) + "\r\n" + iso2709({kHongloumeng}), marcXml({kLisp, kHongloumeng})}) {
        marc::Reader reader(bytes);
        marc::Record r;
        QStringList got;
        while (reader.next(r)) got << marc::flavourName(r.flavour) + u':' + r.controlNumber();
        // The flavour is found anew for each record, so a MARC 21 record may be followed by a
        // CNMARC one in one file.
        QCOMPARE(got, QStringList({u"marc21:ocm0001"_qs, u"unimarc:cn0002"_qs}));
        QCOMPARE(reader.position(), 2);
        QCOMPARE(reader.offset() > 0, true);
    }
    // Adjacent XML records with nothing between them are both read.
    QByteArray tight = "<collection>" + marcfixture::xmlRecord(kLisp) + marcfixture::xmlRecord(kHongloumeng) + "</collection>";
    marc::Reader reader(tight);
    marc::Record r;
    int n = 0;
    while (reader.next(r)) ++n;
    QCOMPARE(n, 2);
}

void TestMarc::thousandCopies()
{
    QString rec = u"001 many\n245 00$aMany copies\n"_qs;
    // Numbers are padded to five digits, B00001 to B01000, so the last barcode also shows that the
    // order was kept.
    for (int i = 1; i <= 1000; ++i) rec += u"852   $pB%1\n"_qs.arg(i, 5, 10, QChar(u'0'));
    const QByteArray bytes = iso2709({rec});
    QVERIFY(!bytes.isEmpty());
    marc::Reader reader(bytes);
    marc::Record r;
    QVERIFY(reader.next(r));
    const marc::Book b = marc::map(r);
    QCOMPARE(b.barcodes.size(), 1000);
    QCOMPARE(b.barcodes.last(), u"B01000"_qs);
}

void TestMarc::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // a part of the refusal
    const QByteArray good = iso2709({kLisp, kHongloumeng});
    // An ISO 2709 record begins with its own length in five digits, so this is also the offset at
    // which the second record starts.
    const int first = good.left(5).toInt();
    QTest::newRow("truncated") << good.left(good.size() - 30) << u"第 2 条记录：文件在记录中间结束"_qs;
    QTest::newRow("cut in the leader") << good.left(first + 10) << u"第 2 条记录：文件在记录中间结束（只剩 10 字节）"_qs;
    QByteArray shortLen = good;
    // Padding back to five digits keeps every other byte in its place, so just the length is
    // wrong: its end now falls 20 bytes inside the record.
    shortLen.replace(0, 5, QByteArray::number(first - 20).rightJustified(5, '0'));
    QTest::newRow("length too short") << shortLen << u"第 1 条记录：记录长度"_qs;
    QByteArray longLen = good;
    // This end falls 20 bytes into the second record. The file has those bytes, so running out of
    // data cannot reveal the error.
    longLen.replace(0, 5, QByteArray::number(first + 20).rightJustified(5, '0'));
    QTest::newRow("length too long") << longLen << u"第 1 条记录：记录长度"_qs;
    QByteArray dir = good;
    // The leader takes 24 bytes and a directory entry starts with a three-digit tag and a
    // four-digit length, so byte 30 is the last digit of the first field's length.
    dir[30] = 'x';
    QTest::newRow("broken directory") << dir << u"第 1 条记录：记录的结构有误"_qs;
    QTest::newRow("not MARC at all") << QByteArray("hello, this is a text file\n") << u"不是数字"_qs;
    // The document type is refused as such, whatever its entities hold; without a DTD, as in the
    // next row, an unknown entity is an ordinary XML error.
    QTest::newRow("XML with a DTD")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                      "<collection><record><leader>00000nam a2200000 a 4500</leader>"
                      "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">&b;</subfield></datafield>"
                      "</record></collection>")
        << u"文档类型定义"_qs;
    QTest::newRow("XML with an undeclared entity")
        << QByteArray("<collection><record><leader>00000nam a2200000 a 4500</leader>"
                      "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">&x;</subfield></datafield>"
                      "</record></collection>")
        << u"第 1 条记录：XML 有误"_qs;
    QTest::newRow("XML cut off") << marcXml({kLisp, kHongloumeng}).left(700) << u"XML 有误"_qs;
    QTest::newRow("XML without records") << QByteArray("<collection/>") << u"没有 MARC 记录"_qs;
    const QByteArray huge = QByteArray(10 * 1024 * 1024, 'a');
    QTest::newRow("10 MB field")
        << QByteArray("<collection><record><leader>00000nam a2200000 a 4500</leader><datafield tag=\"245\" ind1=\"0\" "
                      "ind2=\"0\"><subfield code=\"a\">" + huge + "</subfield></datafield></record></collection>")
        << u"第 1 条记录："_qs;
}

void TestMarc::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        // Construction, reading and mapping share one try, as the refusal may come from any of
        // them.
        marc::Reader reader(bytes);
        marc::Record r;
        while (reader.next(r)) (void)marc::map(r);
        QFAIL("read without complaint");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
}

void TestMarc::noExternalEntity()
{
    // Neither a DTD nor an entity outside the document is ever fetched.
    QTemporaryDir dir;
    QFile secret(dir.filePath(u"secret.txt"_qs));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("TOP SECRET");
    secret.close();
    const QByteArray url = QUrl::fromLocalFile(secret.fileName()).toEncoded();
    // The file is named twice, as the external DTD and as an entity used in the title, so fetching
    // either would count.
    const QByteArray doc = "<?xml version=\"1.0\"?><!DOCTYPE collection SYSTEM \"" + url + "\" [<!ENTITY s SYSTEM \"" + url +
                           "\">]><collection><record><leader>00000nam a2200000 a 4500</leader>"
                           "<datafield tag=\"245\" ind1=\"0\" ind2=\"0\"><subfield code=\"a\">&s;</subfield></datafield>"
                           "</record></collection>";
    // Holds the titles read or the error's text, so the check below covers a leak through the
    // message as well.
    QString got;
    try {
        marc::Reader reader(doc);
        marc::Record r;
        while (reader.next(r)) got += marc::map(r).title;
    } catch (const DbError& e) {
        got = e.description();
    }
    QVERIFY2(!got.contains(u"SECRET"_qs), qPrintable(got));
    // Not leaking is not enough: the document must have been refused for its document type, not
    // read with the entity left empty.
    QVERIFY2(got.contains(u"文档类型定义"_qs), qPrintable(got));
}

QTEST_GUILESS_MAIN(TestMarc)
#include "test_marc.moc"
