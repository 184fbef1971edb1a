// The CSV reader and writer, the encoding detection and the formula guard.
#include "csv.h"
#include "dberror.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

// Feeds small CSV samples to the csv functions and compares what comes back. Qt Test calls a slot
// once for each row that its _data partner added, and the slot fetches the columns by name.
// Parsing and syntax errors are checked twice, through csv::parse on a whole text and through
// csv::Reader on bytes, so both must agree on fields, line numbers and messages. The other slots
// cover writing and reading back, choosing an encoding from the bytes, and the apostrophe put
// before cells that look like formulas.
class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void writeThenRead();
    void encodings_data();
    void encodings();
    void mixedEncodings_data();
    void mixedEncodings();
    void byteOrderMark_data();
    void byteOrderMark();
    void guard_data();
    void guard();
};

// Records as "line:field|field" joined by " / ".
static QString shape(const std::vector<csv::Record>& records)
{
    // The separators are not escaped: a field holding "|" would look like two fields, so samples
    // should avoid it. No records give an empty string.
    QStringList out;
    for (const auto& r : records) out << QString::number(r.line) + u':' + r.fields.join(u'|');
    return out.join(u" / "_s);
}

// The records of a file's bytes as the import reads them, one at a time.
static std::vector<csv::Record> readAll(const QByteArray& bytes)
{
    // The encoding is settled before the first record is read. A DbError from detect or next
    // passes through to the caller, which refused() relies on.
    csv::Reader reader(bytes, csv::detect(bytes));
    std::vector<csv::Record> out;
    for (csv::Record r; reader.next(r);) out.push_back(r);
    return out;
}

void TestCsv::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("crlf") << u"a,b\r\nc,d\r\n"_s << u"1:a|b / 2:c|d"_s;
    QTest::newRow("lf, no final newline") << u"a,b\nc,d"_s << u"1:a|b / 2:c|d"_s;
    QTest::newRow("lone cr") << u"a\rb"_s << u"1:a / 2:b"_s;
    QTest::newRow("quoted comma") << u"\"a,b\",c"_s << u"1:a,b|c"_s;
    QTest::newRow("doubled quotes") << u"\"say \"\"hi\"\"\",x"_s << u"1:say \"hi\"|x"_s;
    QTest::newRow("line breaks inside quotes") << u"\"1\r\n2\n3\",x\r\ny"_s << u"1:1\r\n2\n3|x / 4:y"_s;
    // Two commas make three empty fields, shown as "||"; a line with no characters at all gives no
    // record, as the row for empty lines shows.
    QTest::newRow("empty fields") << u",,\r\n"_s << u"1:||"_s;
    QTest::newRow("empty quoted field") << u"\"\",a"_s << u"1:|a"_s;
    QTest::newRow("empty lines skipped, lines still counted") << u"a\r\n\r\n\nb\r\n"_s << u"1:a / 4:b"_s;
    QTest::newRow("spaces kept") << u" a , b "_s << u"1: a | b "_s;
    QTest::newRow("chinese") << u"书名,作者\r\n红楼梦,曹雪芹"_s << u"1:书名|作者 / 2:红楼梦|曹雪芹"_s;
    QTest::newRow("nothing") << QString() << QString();
}

void TestCsv::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(shape(csv::parse(text)), expected);
    // The reader of large files gives the same, from UTF-8 and GB18030 bytes.
    QCOMPARE(shape(readAll(text.toUtf8())), expected);
    // ASCII samples have the same bytes in both encodings and are detected as UTF-8, so "chinese"
    // is the row that really takes the GB18030 path here.
    QCOMPARE(shape(readAll(QByteArray(QStringEncoder("GB18030").encode(text)))), expected);
}

void TestCsv::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("unclosed quote") << u"a\r\n\"b,c\r\nd"_s << u"第 2 行：引号没有结束"_s;
    QTest::newRow("text after closing quote") << u"a\n\"b\"c"_s << u"第 2 行：右引号后面"_s;
    QTest::newRow("quote inside unquoted field") << u"a\nb\"c"_s << u"第 2 行：未加引号"_s;
}

void TestCsv::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        csv::parse(text);
        // QFAIL returns from the slot, so text wrongly accepted here never reaches the reader's
        // half.
        QFAIL("accepted");
    } catch (const DbError& e) {
        // The expected text is just the start of the message, so its ending may change without
        // breaking the test.
        QVERIFY2(e.description().startsWith(message), qPrintable(e.description()));
    }
    try {
        readAll(text.toUtf8());
        QFAIL("accepted by the reader");
    } catch (const DbError& e) {
        QVERIFY2(e.description().startsWith(message), qPrintable(e.description()));
    }
}

void TestCsv::writeThenRead()
{
    const QList<QStringList> rows = {
        {u"plain"_s, u"with,comma"_s, u"with \"quotes\""_s},
        {u"line\r\nbreak"_s, u"lf\nonly"_s, u"cr\ronly"_s},
        {QString(), u" spaced "_s, u"中文，逗号"_s},
    };
    // All the records go into one buffer, and appendRecord ends them with CRLF itself.
    QByteArray bytes;
    for (const auto& r : rows) csv::appendRecord(bytes, r);
    const QString text = QString::fromUtf8(bytes);
    QVERIFY(text.endsWith(u"\r\n"_s));
    // The first row has no line breaks in its fields, so the first CRLF ends its record. The plain
    // field stays bare, the one with a comma is quoted, and inner quotes are doubled.
    QCOMPARE(text.left(text.indexOf(u"\r\n"_s)), u"plain,\"with,comma\",\"with \"\"quotes\"\"\""_s);
    const auto back = csv::parse(text);
    // A wrong count ends the test here, before the loop could index past the end of back.
    QCOMPARE(int(back.size()), int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) QCOMPARE(back[size_t(i)].fields, rows[i]);
}

void TestCsv::encodings_data()
{
    const QString text = u"书籍编号,书名\r\nB1,红楼梦"_s;
    QStringEncoder gb("GB18030");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("encoding"); // -1: refused
    QTest::newRow("utf-8") << text.toUtf8() << int(csv::Encoding::Utf8);
    QTest::newRow("utf-8 with bom") << QByteArray(csv::kBom) + text.toUtf8() << int(csv::Encoding::Utf8Bom);
    QTest::newRow("gb18030") << QByteArray(gb.encode(text)) << int(csv::Encoding::Gb18030);
    QTest::newRow("ascii") << QByteArray("a,b\r\n") << int(csv::Encoding::Utf8);
    // The literal is split because "a" is a hex digit and would be taken into the \xFE escape. The
    // length is given because QByteArray would otherwise stop at the first NUL.
    QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE" "a\0,\0", 6) << -1;
    QTest::newRow("nul bytes") << QByteArray("a,\0b", 4) << -1;
    // These two bytes form a valid GB18030 character, but after the mark the file must be UTF-8,
    // with no falling back.
    QTest::newRow("bom then bad utf-8") << QByteArray(csv::kBom) + QByteArray("\xD6\xD0") << -1;
    QTest::newRow("neither") << QByteArray("a,\x80\xFF") << -1;
    // 0x81 opens a multi-byte character in GB18030, and the data ends before its second byte.
    QTest::newRow("gb18030 cut short") << QByteArray("a,\x81") << -1;
}

void TestCsv::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, encoding);
    if (encoding < 0) {
        QVERIFY_THROWS_EXCEPTION(DbError, csv::decode(bytes));
        // Decoded a second time because the macro above checks the exception's type but does not
        // hand over its message.
        try {
            csv::decode(bytes);
        } catch (const DbError& e) {
            QVERIFY(e.description().contains(u"UTF-8 或 GB18030"_s));
        }
        return;
    }
    const csv::Decoded d = csv::decode(bytes);
    QCOMPARE(int(d.encoding), encoding);
    QVERIFY(!d.text.startsWith(QChar(0xFEFF)));
    // Rows over ten bytes all carry the shared sample; the ASCII row has five bytes and other
    // text.
    if (bytes.size() > 10) QCOMPARE(d.text, u"书籍编号,书名\r\nB1,红楼梦"_s);
}

// A GB18030 file with a row saved as UTF-8 would store that row garbled
// ("艺术" as "鑹烘湳"), and the other way round: both are refused, naming
// the first line of each encoding.
void TestCsv::mixedEncodings_data()
{
    QStringEncoder gb("GB18030");
    const QByteArray gbHeader = gb.encode(u"类别名称,种类编号\r\n文学,1\r\n"_s);
    const QByteArray utf8Row = u"艺术,2\r\n"_s.toUtf8();
    const QByteArray gbRow = gb.encode(u"艺术,2\r\n"_s);
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("gb18030, then a utf-8 row") << gbHeader + "A,3\r\n" + utf8Row
                                               << u"第 1 行是 GB18030，第 4 行却是 UTF-8"_s;
    QTest::newRow("utf-8, then a gb18030 row") << u"类别名称,种类编号\r\n文学,1\r\n"_s.toUtf8() + gbRow
                                               << u"第 1 行是 UTF-8，第 3 行却是 GB18030"_s;
    QTest::newRow("utf-8 with its mark, then a gb18030 row")
        << QByteArray(csv::kBom) + u"类别名称,种类编号\r\n\"多\n行\",1\r\n"_s.toUtf8() + gbRow
        << u"文件以 UTF-8 标记开头，但第 4 行不是有效的 UTF-8"_s;
}

void TestCsv::mixedEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        // detect alone must refuse the mixture, before any text is decoded.
        csv::detect(bytes);
        QFAIL("accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
}

// Only one leading mark is the file's; a U+FEFF after it is text and stays.
void TestCsv::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("mark") << QByteArray("\xEF\xBB\xBF" "a") << u"a"_s;
    QTest::newRow("mark, then U+FEFF as text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a") << u"\uFEFFa"_s;
    QTest::newRow("U+FEFF inside") << QByteArray("\r\n\xEF\xBB\xBF" "1") << u"\r\n\uFEFF1"_s;
}

void TestCsv::byteOrderMark()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(csv::decode(bytes).text, text);
}

void TestCsv::guard_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("written");
    QTest::newRow("formula") << u"=1+1"_s << u"'=1+1"_s;
    QTest::newRow("plus") << u"+86 10"_s << u"'+86 10"_s;
    QTest::newRow("minus") << u"-2"_s << u"'-2"_s;
    QTest::newRow("at") << u"@SUM(A1)"_s << u"'@SUM(A1)"_s;
    QTest::newRow("tab") << u"\tx"_s << u"'\tx"_s;
    QTest::newRow("carriage return") << u"\rx"_s << u"'\rx"_s;
    // The apostrophe is doubled so that the way back is exact: left as "'=x", the cell would be
    // unguarded to "=x".
    QTest::newRow("apostrophe then formula") << u"'=x"_s << u"''=x"_s;
    // No formula character follows the apostrophe, so neither direction changes the cell.
    QTest::newRow("apostrophe alone") << u"'x"_s << u"'x"_s;
    QTest::newRow("inner equals") << u"a=b"_s << u"a=b"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestCsv::guard()
{
    QFETCH(QString, cell);
    QFETCH(QString, written);
    QCOMPARE(csv::guardFormula(cell), written);
    // Unguarding what was written must give back the original cell, so a change to one function
    // has to be matched in the other.
    QCOMPARE(csv::unguardFormula(written), cell);
}

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
