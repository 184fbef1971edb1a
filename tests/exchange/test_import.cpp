// CSV import: the row rules of the add screens, all or nothing, line
// numbers of refused rows; and the export round trip.
#include "csv.h"
#include "exchange.h"
#include "searchterms.h"
#include "testlibrary.h"

#include <QStringEncoder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QString kBooks = u"书籍编号,书名,类别,作者,出版社,出版日期,登记日期\r\n"_s;

// A library with the categories the rows name, and one book and reader.
void seed(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBookCategory(u"科技"_s);
    // OLD1 and R-OLD are the stored keys that the duplicate tests run into. A test that counts
    // rows has to allow for them.
    lib.addBook(u"OLD1"_s, u"旧书"_s);
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReader(u"R-OLD"_s, u"老读者"_s, u"学生"_s);
}

QStringList problems(const exchange::Plan& plan)
{
    QStringList out;
    // The two texts go in through a single arg() call, so a percent marker inside a column name or
    // reason is not taken for a placeholder.
    for (const auto& p : plan.problems) out << u"%1 %2 %3"_s.arg(p.line).arg(p.column, p.reason);
    return out;
}
} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs each slot with the one of the same name plus _data and runs it once for each
    // row defined there, so the two names must change together.
    void rows_data();
    void rows();
    void fileRefused_data();
    void fileRefused();
    void gb18030File();
    void roundTrip_data();
    void roundTrip();
    void exportRefusesExistingFile();
    void thousandsOfRows();
    void manyBooksKeepTheirSearchTerms();
    void foreignExport();
    void skipRefused();
};

void TestImport::rows_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("text");
    // Either the rows stored (as dumped, in file order) or the problems.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("books, trimmed, dates normalised, flag defaults to 否")
        << u"书籍信息"_s << kBooks + u" B1 ,  红楼梦 ,文学,曹雪芹,,2003-2-3,2020/05/06\r\n"_s
        << u"B1|红楼梦|文学|曹雪芹||2003-02-03|2020-05-06|否"_s << QStringList();
    // Values follow their column names, not their positions: the dump comes out in table order
    // although the file starts with 登记日期. The doubled quotes inside the quoted title become single
    // ones, and bare line feeds end the rows.
    QTest::newRow("headers in another order, quoted values")
        << u"书籍信息"_s
        << u"登记日期,是否被借出,书名,书籍编号,出版日期,作者,出版社,类别\n2020-01-01,是,\"Tom, \"\"Jr\"\"\",B2,1999-12-31,\"甲,乙\",社,科技\n"_s
        << u"B2|Tom, \"Jr\"|科技|甲,乙|社|1999-12-31|2020-01-01|是"_s << QStringList();
    // B2 is a sound row, yet the expectation is that nothing is stored, because B1 has no title.
    QTest::newRow("refused first row: nothing written")
        << u"书籍信息"_s << kBooks + u"B1,,文学,a,b,2001-01-01,2001-01-01\r\nB2,书,文学,a,b,2001-01-01,2001-01-01\r\n"_s
        << QString() << QStringList{u"2 书名 书名不能为空"_s};
    QTest::newRow("refused middle and last rows, after a multi-line field")
        << u"书籍信息"_s
        << kBooks + u"B1,\"一\r\n二\",文学,a,b,2001-01-01,2001-01-01\r\nB2,书,文学,a,b,2003-02-30,2001-01-01\r\n"
                    "B3,书,文学,a,b,2001-01-01,2001-01-01\r\nB4,书,文学,a,b,2001-01-01,明天\r\n"_s
        << QString()
        << QStringList{u"4 出版日期 “2003-02-30”不是真实的日期"_s, u"6 登记日期 请按照yyyy-mm-dd格式输入日期"_s};
    QTest::newRow("control characters and lone bidi controls, with line and column")
        << u"书籍信息"_s
        << kBooks + u"B1,红\t楼梦,文学,a,b,2001-01-01,2001-01-01\r\nB2,书,文学,\"甲\n乙\",b,2001-01-01,2001-01-01\r\n"
                    "B3,书,文学,a,\u0007社,2001-01-01,2001-01-01\r\nB4,书\u0085,文学,a,b,2001-01-01,2001-01-01\r\n"
                    "B5,'\tx,文学,a,b,2001-01-01,2001-01-01\r\nB6,书\u202C,文学,a,b,2001-01-01,2001-01-01\r\n"
                    "B7,\u202B书\u202C,文学,a,b,2001-01-01,2001-01-01\r\n"_s
        << QString()
        << QStringList{u"5 出版社 出版社中不能有控制字符：第 1 个字符是U+0007。"_s,
                       u"6 书名 书名中不能有控制字符：第 2 个字符是U+0085。"_s,
                       u"8 书名 书名中的文字方向控制符 U+202C（第 2 个字符）前面没有与它配对的开始符。"_s};
    // A mixed run collapses as a whole: space, CR, LF, space inside the author gives one space. At
    // the ends of a value nothing is left, so the publisher loses all three TABs.
    QTest::newRow("TABs and line breaks in a single-line field become one space")
        << u"书籍信息"_s
        << kBooks + u"B1,新樂府 七德舞\t美撥亂，陳王業也,文学,\"白 \r\n 居易\",\t中华书局\t\t,2001-01-01,2001-01-01\r\n"_s
        << u"B1|新樂府 七德舞 美撥亂，陳王業也|文学|白 居易|中华书局|2001-01-01|2001-01-01|否"_s << QStringList();
    // The emoji is one character but two UTF-16 units. key64 is thus 65 units long and text1000 is
    // 1001, and both pass only if the limits count code points instead of QString::size().
    const QString key64 = QString(63, u'K') + u"😀"_s, text1000 = QString(999, u'书') + u"😀"_s;
    QTest::newRow("64-character numbers and 1,000-character texts pass")
        << u"书籍信息"_s << kBooks + key64 + u","_s + text1000 + u",文学,,,2001-01-01,2001-01-01\r\n"_s
        << key64 + u"|"_s + text1000 + u"|文学|||2001-01-01|2001-01-01|否"_s
        << QStringList();
    QTest::newRow("one character more is refused")
        << u"书籍信息"_s
        << kBooks + key64 + u"K,书,文学,,,2001-01-01,2001-01-01\r\nB1,"_s + text1000 + u"书,文学,,,2001-01-01,2001-01-01\r\n"_s
        << QString()
        << QStringList{u"2 书籍编号 书籍编号最多 64 个字符，这里有 65 个。"_s,
                       u"3 书名 书名最多 1000 个字符，这里有 1001 个。"_s};
    // The second key is written with a leading space and still clashes, so trimming comes before
    // the duplicate check. The reason tells a clash inside the file, with the earlier line, from
    // one with the library.
    QTest::newRow("duplicate key within the file and against the table")
        << u"书籍信息"_s
        << kBooks + u"B1,书,文学,a,b,2001-01-01,2001-01-01\r\n B1,书,文学,a,b,2001-01-01,2001-01-01\r\nOLD1,书,文学,a,b,2001-01-01,2001-01-01\r\n"_s
        << QString()
        << QStringList{u"3 书籍编号 图书编号重复！（与第 2 行相同）"_s, u"4 书籍编号 图书编号重复！（图书馆中已有）"_s};
    // The short row is refused as a whole, so its problem names no column: 3 values stand against
    // the 8 names of the header.
    QTest::newRow("unknown category, bad flag, wrong field count")
        << u"书籍信息"_s
        << u"书籍编号,书名,类别,作者,出版社,出版日期,登记日期,是否被借出\r\nB1,书,选择类别,a,b,2001-01-01,2001-01-01,否\r\n"
           "B2,书,文学,a,b,2001-01-01,2001-01-01,借出\r\nB3,书,文学\r\n"_s
        << QString()
        << QStringList{u"2 类别 类别“选择类别”不在图书类别中"_s, u"3 是否被借出 是否被借出只能是“是”或“否”"_s,
                       u"4  这一行有 3 个值，列名行有 8 个。"_s};
    // 32768 is one above the 16-bit maximum. The 教师 row, with its fraction and signs, is not among
    // the problems.
    QTest::newRow("reader categories: 16-bit conversion and overflow")
        << u"读者类别"_s << u"种类名称,借书数量,借书期限,有限期限\r\n教师,2.5,-3,+7\r\n访客,32768,1,1\r\n"_s << QString()
        << QStringList{u"3 借书数量 借书数量必须是 -32768 到 32767 之间的整数"_s};
    // 2.5 is stored as 3, so the half does not go to the even neighbour 2. The plus sign of +7 is
    // accepted and dropped.
    QTest::newRow("reader categories pass")
        << u"读者类别"_s << u"种类名称,借书数量,借书期限,有限期限\r\n教师,2.5,-3,+7\r\n"_s << u"教师|3|-3|7"_s
        << QStringList();
    // The dump follows the table's own column order, in which the name stands before the reader
    // number, unlike in this file.
    QTest::newRow("readers: held count defaults to 0, category must exist")
        << u"读者信息"_s
        << u"读者编号,读者姓名,性别,读者类别,工作单位,家庭住址,电话号码,登记日期\r\nR1,张三,女,学生,,,010,2020-01-02\r\n"_s
        << u"张三|R1|女|学生|||010|2020-01-02|0"_s << QStringList();
    QTest::newRow("readers refused")
        << u"读者信息"_s
        << u"读者编号,读者姓名,性别,读者类别,工作单位,家庭住址,电话号码,登记日期,已借数量\r\nR1,张三,女,教授,,,,2020-01-02,0\r\n"
           "R2,李四,X,学生,,,,2020-01-02,0\r\nR-OLD,王五,男,学生,,,,2020-01-02,0\r\nR3,赵六,,学生,,,,2020-01-02,40000\r\n"
           "R4,,,学生,,,,2020-01-02,0\r\n"_s
        << QString()
        << QStringList{u"2 读者类别 类别“教授”不在读者类别中"_s, u"3 性别 性别只能是“男”、“女”或空"_s,
                       u"4 读者编号 读者编号重复！（图书馆中已有）"_s,
                       u"5 已借数量 已借数量必须是 -32768 到 32767 之间的整数"_s, u"6 读者姓名 读者姓名不能为空"_s};
    // One leading apostrophe before = or - is taken off. This undoes the guard that the export
    // puts in front of such cells, which roundTrip looks for in the exported bytes.
    QTest::newRow("book categories: formula guard removed on the way in")
        << u"图书类别"_s << u"类别名称,种类编号\r\n'=名,'-01\r\n"_s << u"=名|-01"_s << QStringList();
    // Cells are trimmed before a row counts as empty, so the line holding only a comma and spaces
    // is skipped as well. A row with just one value filled in is still a row, as the empty number
    // case below shows.
    QTest::newRow("rows of empty cells below the data are no rows")
        << u"图书类别"_s << u"类别名称,种类编号\r\n新类,7\r\n,\r\n , \r\n"_s << u"新类|7"_s << QStringList();
    // The header has four cells, two of them nameless, while the rows have four, two and five. The
    // field count is not held against them as long as the cells beyond the named columns are
    // empty.
    QTest::newRow("trailing columns without a name, as spreadsheets write them")
        << u"图书类别"_s << u"类别名称,种类编号,,\r\nN1,7,,\r\nN2,8\r\nN3,9,,,\r\n"_s << u"N1|7\nN2|8\nN3|9"_s
        << QStringList();
    // If only one mark were removed, the second would stick to the first column name and the
    // header would be refused as unknown.
    QTest::newRow("byte order mark written twice")
        << u"图书类别"_s << u"\uFEFF\uFEFF类别名称,种类编号\r\n新类,7\r\n"_s << u"新类|7"_s << QStringList();
    QTest::newRow("a file imported before: one line")
        << u"图书类别"_s << u"类别名称,种类编号\r\n文学,1\r\n科技,2\r\n"_s << QString()
        << QStringList{u"0 类别名称 文件中的 2 行在“图书类别”中都已经有了（类别名称相同），这个文件大概已经导入过。"_s};
    QTest::newRow("book categories: empty number")
        << u"图书类别"_s << u"类别名称,种类编号\r\n新类, \r\n"_s << QString()
        << QStringList{u"2 种类编号 种类编号不能为空"_s};
}

// Runs a text through prepare(), which checks it and returns a plan, and then write(), which
// stores the plan. For a refused text, write() itself must throw and leave the row count alone, so
// a caller that forgets to check ok() still cannot store half a file.
void TestImport::rows()
{
    QFETCH(QString, table);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QFETCH(QStringList, refused);
    TestLibrary lib;
    seed(lib);
    const qlonglong before = lib.count(table);
    const exchange::Plan plan = exchange::prepare(lib.conn(), table, text.toUtf8());
    QCOMPARE(problems(plan), refused);
    if (!plan.ok()) {
        QVERIFY_THROWS_EXCEPTION(DbError, exchange::write(lib.conn(), plan));
        QCOMPARE(lib.count(table), before);
        return;
    }
    QVERIFY(exchange::write(lib.conn(), plan));
    const QString key = table == u"读者信息"_s ? u"读者编号"_s : table == u"读者类别"_s ? u"种类名称"_s
                                                         : table == u"图书类别"_s ? u"类别名称"_s
                                                                                   : u"书籍编号"_s;
    QStringList keys;
    // Preview rows are in table order, which puts the key of readers at index 1 and that of the
    // other tables at 0. The keys go into the SQL unescaped, so the keys in the data rows must not
    // contain an apostrophe. Selecting by them keeps the seeded rows out of the dump.
    for (const QVariantList& row : plan.preview) keys << u"'"_s + row[key == u"读者编号"_s ? 1 : 0].toString() + u"'"_s;
    QCOMPARE(lib.dump(u"select * from %1 where %2 in (%3)"_s.arg(table, key, keys.join(u','))), stored);
    QCOMPARE(lib.count(table), before + plan.rowCount);
}

// These faults concern the file or the table as a whole, so prepare() throws instead of returning
// a plan with problems. The message column holds only a part of the expected description.
void TestImport::fileRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // A file with nothing but the byte order mark counts as empty.
    QTest::newRow("empty file") << u"图书类别"_s << QByteArray(csv::kBom) << u"文件是空的"_s;
    QTest::newRow("unknown header") << u"图书类别"_s << u"类别名称,编号\r\n"_s.toUtf8() << u"第 1 行：“编号”不是"_s;
    QTest::newRow("duplicate header") << u"图书类别"_s << u"类别名称,种类编号,类别名称\r\n"_s.toUtf8()
                                      << u"第 1 行：列名“类别名称”出现了两次"_s;
    QTest::newRow("missing column without default")
        << u"书籍信息"_s << u"书籍编号,书名,类别,作者,出版社,出版日期\r\n"_s.toUtf8() << u"第 1 行：缺少列“登记日期”"_s;
    QTest::newRow("accounts are never imported") << u"系统管理"_s << u"用户名,密码,权限\r\n"_s.toUtf8()
                                                 << u"不能导入“系统管理”"_s;
    QTest::newRow("loans are not imported") << u"借阅信息"_s << QByteArray("x\r\n") << u"不能导入“借阅信息”"_s;
    // The literal is split because a is a hex digit and would otherwise be read as part of the
    // \xFE escape. The explicit length keeps the zero byte, at which QByteArray would stop without
    // it.
    QTest::newRow("utf-16") << u"图书类别"_s << QByteArray("\xFF\xFE" "a\0", 4) << u"无法识别文件的编码"_s;
    QTest::newRow("a value under a column without a name")
        << u"图书类别"_s << u"类别名称,种类编号,\r\n新类,7,\r\n新类二,8,x\r\n"_s.toUtf8()
        << u"第 1 行：第 3 列没有列名，但第 3 行在这一列有值“x”"_s;
    QTest::newRow("the header of another table")
        << u"图书类别"_s << kBooks.toUtf8() << u"第 1 行：“书籍编号”不是“图书类别”的列。列名应当是：类别名称、种类编号。这些列名是“书籍信息”的列：请导入到“书籍信息”。"_s;
    QTest::newRow("the header of the loans")
        << u"书籍信息"_s << u"借阅编号,读者编号,书籍编号,借书日期\r\n"_s.toUtf8() << u"这些列名是“借阅信息”的列，而“借阅信息”不能导入。"_s;
    // The zero width space would make the name look correct on screen, so the message spells it
    // out as an escape.
    QTest::newRow("an invisible character in a name is named")
        << u"图书类别"_s << u"类别名称,\u200B种类编号\r\n"_s.toUtf8() << u"第 1 行：“\\u{200b}种类编号”不是"_s;
    QTest::newRow("unclosed quote") << u"图书类别"_s << u"类别名称,种类编号\r\n\"a,1\r\n"_s.toUtf8() << u"第 2 行：引号"_s;
}

void TestImport::fileRefused()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    TestLibrary lib;
    // The library is not seeded, because these refusals depend only on the table name and the
    // bytes. QFAIL returns from the function, so an accepted file never reaches the check in the
    // handler.
    try {
        exchange::prepare(lib.conn(), table, bytes);
        QFAIL("accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(message), qPrintable(e.description()));
    }
}

// What a Chinese spreadsheet program saves: GB18030, CRLF, every field quoted.
void TestImport::gb18030File()
{
    TestLibrary lib;
    seed(lib);
    // GB18030 is not one of the QStringConverter::Encoding values, so the encoder is requested by
    // name. The title of G2 starts with a character outside the basic plane, which takes the
    // four-byte form, and the last row has no line end.
    QStringEncoder gb("GB18030");
    const QByteArray bytes = gb.encode(
        u"\"书籍编号\",\"书名\",\"类别\",\"作者\",\"出版社\",\"出版日期\",\"登记日期\"\r\n"
        "\"G1\",\"鲁迅全集\",\"文学\",\"鲁迅\",\"人民文学出版社\",\"2005/11/1\",\"2021/3/4\"\r\n"
        "\"G2\",\"𠀀字\",\"科技\",\"\",\"\",\"2005/11/1\",\"2021/3/4\""_s);
    const exchange::Plan plan = exchange::prepare(lib.conn(), u"书籍信息"_s, bytes);
    QCOMPARE(plan.encoding, csv::Encoding::Gb18030);
    QCOMPARE(problems(plan), QStringList());
    QVERIFY(exchange::write(lib.conn(), plan));
    QCOMPARE(lib.dump(u"select * from 书籍信息 where 书籍编号 like 'G%'"_s),
             u"G1|鲁迅全集|文学|鲁迅|人民文学出版社|2005-11-01|2021-03-04|否\nG2|𠀀字|科技|||2005-11-01|2021-03-04|否"_s);
}

// What a school brings from another system: its own column names, a TAB
// between title and subtitle, a price the table has no column for.
const QByteArray kForeign = u"条码号,题名,责任者,出版者,出版年,类别,入藏日期,价格\r\n"
                            "T1,新樂府 七德舞\t美撥亂，陳王業也,白居易,中华书局,1990-01-01,文学,2020-01-01,12.00\r\n"
                            "T2,坏日期,某,某社,1990-13-01,文学,2020-01-01,1.00\r\n"
                            "T1,重复,某,某社,1990-01-01,文学,2020-01-01,1.00\r\n"
                            "T3,\"两行\r\n标题\",某,某社,1990-01-01,文学,2020-01-01,1.00\r\n"_s.toUtf8();
// An empty right side, as in 价格=, drops that source column. 类别 is not listed because it already
// has the library's own name.
const QString kForeignMap = u"条码号=书籍编号,题名=书名,责任者=作者,出版者=出版社,出版年=出版日期,入藏日期=登记日期,价格="_s;

void TestImport::foreignExport()
{
    TestLibrary lib;
    seed(lib);
    const QString books = u"书籍信息"_s;
    const QStringList header = exchange::headerOf(kForeign);
    QCOMPARE(exchange::unknownColumns(books, header, {}),
             QStringList({u"条码号"_s, u"题名"_s, u"责任者"_s, u"出版者"_s, u"出版年"_s, u"入藏日期"_s, u"价格"_s}));
    QStringList proposed;
    // A proposal is made for each column of the file, the already matching 类别 included. The price
    // has no counterpart and gets an empty string.
    for (const QString& name : header) proposed << exchange::proposedColumn(books, name);
    QCOMPARE(proposed, QStringList({u"书籍编号"_s, u"书名"_s, u"作者"_s, u"出版社"_s, u"出版日期"_s, u"类别"_s,
                                    u"登记日期"_s, QString()}));
    // Without a mapping the first unknown column is named with its nearest.
    try {
        exchange::prepare(lib.conn(), books, kForeign);
        QFAIL("accepted");
    } catch (const DbError& e) {
        QVERIFY2(e.description().startsWith(u"第 1 行：“条码号”不是“书籍信息”的列（最接近的是“书籍编号”）。"_s),
                 qPrintable(e.description()));
    }
    exchange::Options o;
    // parseMap() returns an empty string on success and the error text otherwise. The map is a
    // hash without order, so mapText() is given the header, and the text comes back in the file's
    // column order.
    QCOMPARE(exchange::parseMap(kForeignMap, o.map), QString());
    QCOMPARE(exchange::mapText(o.map, header), kForeignMap);
    QVERIFY(exchange::unknownColumns(books, header, o.map).isEmpty());
    const exchange::Plan plan = exchange::prepare(lib.conn(), books, kForeign, {}, o);
    // With a mapping, problems name the library's column, 出版日期, and not the file's 出版年.
    QCOMPARE(problems(plan), QStringList({u"3 出版日期 “1990-13-01”不是真实的日期"_s,
                                          u"4 书籍编号 图书编号重复！（与第 2 行相同）"_s}));
    // rowCount covers only the accepted rows, T1 and T3. The two spaced fields are their titles: a
    // TAB in the first and a quoted line break in the second.
    QCOMPARE(plan.rowCount, 2);
    QCOMPARE(plan.spaced, 2);
    QCOMPARE(exchange::spacedNote(plan.spaced), u"有 2 个字段中的制表符或换行已换成空格"_s);

    QHash<QString, QString> bad;
    QCOMPARE(exchange::parseMap(u"题名"_s, bad), u"“题名”应当写成“源列=本列”（“源列=”表示不导入这一列）"_s);
    exchange::Options wrong;
    // A mapping fails at either end: 题目 is not a column of this file, and 编号 below is not a column
    // of the table.
    wrong.map = {{u"题目"_s, u"书名"_s}};
    QVERIFY_THROWS_EXCEPTION(DbError, exchange::prepare(lib.conn(), books, kForeign, {}, wrong));
    wrong.map = {{u"条码号"_s, u"编号"_s}};
    QVERIFY_THROWS_EXCEPTION(DbError, exchange::prepare(lib.conn(), books, kForeign, {}, wrong));
}

void TestImport::skipRefused()
{
    TestLibrary lib;
    seed(lib);
    exchange::Options o;
    exchange::parseMap(kForeignMap, o.map);
    o.keepRefused = true;
    const exchange::Plan plan = exchange::prepare(lib.conn(), u"书籍信息"_s, kForeign, {}, o);
    QCOMPARE(plan.refused, 2);
    // Having prepared with keepRefused is not enough to store the sound rows. write() still throws
    // until its last argument explicitly accepts the refused ones.
    QVERIFY_THROWS_EXCEPTION(DbError, exchange::write(lib.conn(), plan));
    QVERIFY(exchange::write(lib.conn(), plan, {}, true));
    QCOMPARE(lib.dump(u"select 书籍编号, 书名 from 书籍信息 where 书籍编号 like 'T%' order by 1"_s),
             u"T1|新樂府 七德舞 美撥亂，陳王業也\nT3|两行 标题"_s);
    // The refused rows as read, under the file's own header and a reason.
    const QString rejects = QString::fromUtf8(plan.rejects);
    QCOMPARE(rejects, u"条码号,题名,责任者,出版者,出版年,类别,入藏日期,价格,原因\r\n"
                      "T2,坏日期,某,某社,1990-13-01,文学,2020-01-01,1.00,列“出版日期”：“1990-13-01”不是真实的日期\r\n"
                      "T1,重复,某,某社,1990-01-01,文学,2020-01-01,1.00,列“书籍编号”：图书编号重复！（与第 2 行相同）\r\n"_s);
    // Fixed, the file goes in again as it is: its reasons are not read.
    const QByteArray fixed = QString(rejects).replace(u"1990-13-01"_s, u"1990-12-01"_s).replace(u"T1,重复"_s, u"T4,重复"_s).toUtf8();
    exchange::Options again;
    // The rejects keep the file's foreign column names, so the same mapping is needed again. The
    // added 原因 column is accepted without an entry in it.
    again.map = o.map;
    const exchange::Plan second = exchange::prepare(lib.conn(), u"书籍信息"_s, fixed, {}, again);
    QCOMPARE(problems(second), QStringList());
    QVERIFY(exchange::write(lib.conn(), second));
    // T1 and T3 come from the first pass, T2 and T4 from the second.
    QCOMPARE(lib.count(u"书籍信息"_s, u"书籍编号 like 'T%'"_s), 4);
}

void TestImport::roundTrip_data()
{
    QTest::addColumn<QString>("table");
    // The rows come from importTables(), so a table added there is tested without a change here.
    // roundTrip() must then fill it with a formula-like text and provide the categories its rows
    // refer to.
    for (const QString& t : exchange::importTables()) QTest::newRow(qPrintable(t)) << t;
}

// Export from one library, import into an empty one: the same rows,
// hostile texts and formula-like cells included.
void TestImport::roundTrip()
{
    QFETCH(QString, table);
    // Some of these texts already begin with an apostrophe. They come back unchanged only if the
    // export's guard and its removal on import cancel out exactly.
    const QStringList hostile = {u"=HYPERLINK(\"http://x\",\"y\")"_s, u"a,b"_s, u"\"q\""_s,
                                 u"-1+2"_s, u"'=x"_s, u"@cmd"_s, u"+86"_s, u"''"_s, u"中文，“引号”"_s};
    QByteArray text;
    QString before;
    {
        TestLibrary lib;
        lib.addBookCategory(u"文学"_s);
        lib.addReaderCategory(u"学生"_s, 3, 2);
        for (int i = 0; i < hostile.size(); ++i) {
            const QString n = QString::number(i);
            lib.addBookCategory(u"C"_s + n, hostile[i]);
            lib.addBook(u"B"_s + n, hostile[i], u"文学"_s, hostile[(i + 1) % hostile.size()], QString(),
                        i % 2 ? u"是"_s : u"否"_s);
            lib.addReaderCategory(hostile[i] + n, qint16(-i), 32767, -32768);
            lib.exec(u"insert into 读者信息 values (?, ?, '女', '学生', ?, ?, ?, '2020-02-29', ?)"_s,
                     {hostile[i], u"R"_s + n, hostile[i], u"x"_s, hostile[i], i});
        }
        exchange::exportCsv(lib.conn(), table, text);
        before = lib.dump(u"select * from "_s + table);
    }
    QVERIFY(text.contains("'=HYPERLINK"));
    TestLibrary fresh;
    // Only categories that the rows refer to are added beforehand. For the category tables
    // themselves this would fail, because 文学 or 学生 is in the export and would clash as a
    // duplicate.
    if (table == u"书籍信息"_s) fresh.addBookCategory(u"文学"_s);
    if (table == u"读者信息"_s) fresh.addReaderCategory(u"学生"_s, 3, 2);
    const exchange::Plan plan =
        exchange::prepare(fresh.conn(), table, QByteArray(csv::kBom) + text);
    QCOMPARE(problems(plan), QStringList());
    QVERIFY(exchange::write(fresh.conn(), plan));
    // Neither dump is sorted, so the import also has to keep the order of the exported rows.
    QCOMPARE(fresh.dump(u"select * from "_s + table), before);
}

void TestImport::exportRefusesExistingFile()
{
    TestLibrary lib;
    seed(lib);
    const QString file = lib.dir() + u"/books.csv"_s;
    QCOMPARE(exchange::exportTable(lib.conn(), u"书籍信息"_s, file, false), 1);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    QVERIFY(first.startsWith(QByteArray(csv::kBom) + u"书籍编号,书名"_s.toUtf8()));
    QVERIFY(first.endsWith("\r\n"));
    // The extra book makes a new export differ from the first, so the comparison below would
    // notice if the refused call had written anything.
    lib.addBook(u"NEW"_s, u"新书"_s);
    QVERIFY_THROWS_EXCEPTION(DbError, exchange::exportTable(lib.conn(), u"书籍信息"_s, file, false));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), first);
    f.close();
    QCOMPARE(exchange::exportTable(lib.conn(), u"书籍信息"_s, file, true), 2);
    QVERIFY_THROWS_EXCEPTION(DbError, exchange::exportTable(lib.conn(), u"系统管理"_s, lib.dir() + u"/u.csv"_s, false));
    // The refusal of the accounts table must also leave no empty file behind.
    QVERIFY(!QFile::exists(lib.dir() + u"/u.csv"_s));
}

// Keys are still found once there are thousands of them; refused rows
// beyond the listed ones are counted in one line.
void TestImport::thousandsOfRows()
{
    TestLibrary lib;
    seed(lib);
    QString text = kBooks;
    for (int i = 0; i < 3000; ++i) text += u"K%1,书,文学,,,2001-01-01,2001-01-01\r\n"_s.arg(i);
    text += u"K0,书,文学,,,2001-01-01,2001-01-01\r\n"_s;
    exchange::Plan plan = exchange::prepare(lib.conn(), u"书籍信息"_s, text.toUtf8());
    QCOMPARE(problems(plan), QStringList{u"3002 书籍编号 图书编号重复！（与第 2 行相同）"_s});
    QCOMPARE(plan.rowCount, 3000);

    text = kBooks;
    // Five more than the list holds: all of them count in plan.refused, but the problems stop at
    // the limit plus one closing entry, which carries the remaining 5.
    const int refused = int(exchange::kListedProblems) + 5;
    for (int i = 0; i < refused; ++i) text += u"K%1,,文学,,,2001-01-01,2001-01-01\r\n"_s.arg(i);
    plan = exchange::prepare(lib.conn(), u"书籍信息"_s, text.toUtf8());
    QCOMPARE(plan.refused, refused);
    QCOMPARE(plan.problems.size(), exchange::kListedProblems + 1);
    QCOMPARE(exchange::describe(plan.problems).last(), u"还有 5 行不合格，没有一一列出（只列出前 10000 行）。"_s);
}

// The terms of a large import are written many books at a time: every
// book's terms, once, and none at all when the import is cancelled.
void TestImport::manyBooksKeepTheirSearchTerms()
{
    TestLibrary lib;
    seed(lib);
    QString text = kBooks;
    for (int i = 0; i < 2500; ++i) text += u"N%1,书名%2,文学,作者%3,,2001-01-01,2001-01-01\r\n"_s.arg(i).arg(i).arg(i % 7);
    const exchange::Plan plan = exchange::prepare(lib.conn(), u"书籍信息"_s, text.toUtf8());
    QVERIFY(plan.ok());
    const qlonglong before = lib.count(u"图书检索"_s);
    // The callback stops the import by returning false once done reaches 1500 of the 2500 books.
    // write() then returns false instead of throwing, and neither books nor terms may remain from
    // the part already done.
    QVERIFY(!exchange::write(lib.conn(), plan, [](qint64 done, qint64) { return done < 1500; }));
    QCOMPARE(lib.count(u"书籍信息"_s, u"书籍编号 like 'N%'"_s), 0);
    QCOMPARE(lib.count(u"图书检索"_s), before);

    // The cancelled plan is used again as it is, so write() must not have used it up.
    QVERIFY(exchange::write(lib.conn(), plan));
    // The comparison works in both directions, so terms lost between batches show up as missing
    // and leftovers as extra. The first, a middle and the last book are then checked for exactly
    // one entry each.
    const searchterms::Drift d = searchterms::compare(lib.conn());
    QVERIFY2(d.none(), qPrintable(u"missing %1, extra %2"_s.arg(d.missing).arg(d.extra)));
    for (const QString& no : {u"N0"_s, u"N1234"_s, u"N2499"_s})
        QCOMPARE(lib.count(u"图书检索"_s, u"书籍编号 = ?"_s, {no}), 1);
}

QTEST_MAIN(TestImport)
#include "test_import.moc"
