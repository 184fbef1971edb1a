// The data layer, operation by operation, against a real library file.
#include "recordset.h"
#include "testlibrary.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the result-set class by driving it against a real library and comparing what it reports
// with what separate queries on the same library return. Qt Test runs each private slot as a test;
// a slot ending in _data fills a table of cases, and the slot of the same name without that ending
// runs once per row, taking its columns through QFETCH. The tests share no state: each run builds
// its own TestLibrary, so they may run in any order. Most follow one path: fill the library, open
// a Recordset, edit or move, then check both the rows in memory and the file.
class TestRecordset : public QObject {
    Q_OBJECT
private slots:
    void openAndMove();
    void boundValuesAreLiteral_data();
    void boundValuesAreLiteral();
    void addNewTakesDefaults();
    void updateWritesOnlyTheRow();
    void cancelUpdate();
    void deleteRow();
    void writesCheckedByType_data();
    void writesCheckedByType();
    void noCurrentRow_data();
    void noCurrentRow();
    void sqlErrors_data();
    void sqlErrors();
    void updateBatchIsAllOrNone();
    void closeAndReopen();
    void rowsAcrossChunks_data();
    void rowsAcrossChunks();
    void textsKeptByteForByte_data();
    void textsKeptByteForByte();
    void staleRowIsNotWritten_data();
    void staleRowIsNotWritten();
    void readingBehindGivesTheSameAnswers_data();
    void readingBehindGivesTheSameAnswers();
    void connectionFinishesTheReading_data();
    void connectionFinishesTheReading();
    void repeatedTextsGivenBackExactly();
};

namespace {
// The 3 is the number of digits in the book number, so 300 books run from B000 to B299 and a
// book's number equals its row index in an unfiltered result.
void fillBooks(TestLibrary& lib, int n) { lib.addNumberedBooks(n, 3); }
} // namespace

// Stepping from the last row to end-of-data is allowed, and only a further moveNext is an error.
// moveFirst must recover from end-of-data, and open must work on a result set that is already
// open.
void TestRecordset::openAndMove()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s, u"01"_s);
    lib.addBookCategory(u"历史"_s, u"02"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 图书类别"_s);
    QVERIFY(!rs.eof());
    QCOMPARE(rs.fieldCount(), 2);
    QCOMPARE(rs.fieldName(0), u"类别名称"_s);
    QCOMPARE(rs.text(0), u"文学"_s);
    rs.moveNext();
    QCOMPARE(rs.text(1), u"02"_s);
    rs.moveNext();
    QVERIFY(rs.eof());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.moveNext());
    rs.moveFirst();
    QCOMPARE(rs.text(0), u"文学"_s);

    rs.open(u"select * from 图书类别 where 类别名称 = ?"_s, {u"无"_s});
    QVERIFY(rs.eof()); // empty result: end-of-data at once
}

void TestRecordset::boundValuesAreLiteral_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quote") << u"O'Brien"_s;
    QTest::newRow("sql") << u"x'); DROP TABLE 书籍信息;--"_s;
    QTest::newRow("or") << u"' OR '1'='1"_s;
    QTest::newRow("percent") << u"50%_off"_s;
    QTest::newRow("long") << QString(10000, u'书');
    QTest::newRow("non-BMP") << u"𠀀𪚥😀"_s;
}

// Each value makes a full round trip: as a bound parameter that matches nothing, as a stored cell,
// then as a parameter that finds the new row. Text spliced into the SQL would break on the quotes
// or match the wrong rows.
void TestRecordset::boundValuesAreLiteral()
{
    QFETCH(QString, value);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 图书类别 where 类别名称 = ?"_s, {value});
    QVERIFY(rs.eof());
    rs.addNew();
    rs.setValue(0, value);
    rs.setValue(1, value);
    rs.update();
    rs.open(u"select * from 图书类别 where 类别名称 = ?"_s, {value});
    QVERIFY(!rs.eof());
    QCOMPARE(rs.text(0), value);
    // The 文学 row plus the one just added: the value neither removed nor duplicated anything.
    QCOMPARE(lib.count(u"图书类别"_s), 2);
    QCOMPARE(lib.count(u"书籍信息"_s), 0); // still there
}

void TestRecordset::addNewTakesDefaults()
{
    TestLibrary lib;
    Recordset rs(lib.conn());
    // The query matches no reader, yet it still supplies the columns, so addNew works on an empty
    // result.
    rs.open(u"select * from 读者信息 where 读者编号 = ?"_s, {u"R1"_s});
    rs.addNew();
    rs.setValue(0, u"张三"_s);
    rs.setValue(1, u"R1"_s);
    // The one-digit month and day are padded when stored: 2020-1-2 ends up as 2020-01-02 in the
    // dump below.
    rs.setValue(7, u"2020-1-2"_s);
    rs.update();
    // Unset columns take the file's defaults; the row reads back at once.
    QCOMPARE(rs.int16(8), qint16(0));
    QCOMPARE(rs.text(2), QString());
    // dump joins cells with | and rows with a line break. The five empty cells between R1 and the
    // date are columns 2 to 6, which were never set.
    QCOMPARE(lib.dump(u"select * from 读者信息"_s), u"张三|R1||||||2020-01-02|0"_s);

    // Two loans get two different automatic numbers.
    Recordset loans(lib.conn());
    loans.open(u"select * from 借阅信息"_s);
    for (int i = 0; i < 2; ++i) {
        loans.addNew();
        // Starts at column 1 because column 0 is the automatic number, which setValue refuses.
        for (int c = 1; c <= 4; ++c) loans.setValue(c, u"x"_s);
        loans.setValue(5, QDate(2020, 1, 1));
        loans.setValue(6, QDate(2020, 1, 15));
        loans.update();
    }
    QCOMPARE(lib.scalar(u"select count(distinct 借阅编号) from 借阅信息"_s).toInt(), 2);
}

void TestRecordset::updateWritesOnlyTheRow()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReaderCategory(u"教师"_s, 5, 4);
    Recordset rs(lib.conn());
    rs.open(u"select * from 读者类别 where 种类名称 = ?"_s, {u"教师"_s});
    // Blanks around a number are ignored, so this text becomes 7.
    rs.setValue(1, u" 7 "_s);
    QCOMPARE(rs.int16(1), qint16(7)); // the pending value is what reads back
    // Until update runs, the edit lives only in the result set, so the file still says 5.
    QCOMPARE(lib.scalar(u"select 借书数量 from 读者类别 where 种类名称='教师'"_s).toInt(), 5);
    rs.update();
    // Only one cell differs from the start. The 学生 row, which the query did not select, and the
    // other columns of 教师 must stay as they were.
    QCOMPARE(lib.dump(u"select * from 读者类别"_s), u"学生|3|2|12\n教师|7|4|12"_s);
}

void TestRecordset::cancelUpdate()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s, u"01"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 图书类别"_s);
    rs.setValue(1, u"99"_s);
    rs.cancelUpdate();
    QCOMPARE(rs.text(1), u"01"_s);
    rs.update(); // nothing pending: nothing written
    QCOMPARE(lib.dump(u"select * from 图书类别"_s), u"文学|01"_s);

    rs.addNew();
    // An added row counts at once, before anything is written to the file.
    QCOMPARE(rs.rowCount(), 2);
    rs.cancelUpdate(); // a row being added disappears
    QCOMPARE(rs.rowCount(), 1);
    QCOMPARE(lib.count(u"图书类别"_s), 1);

    // Dropping an added row before another keeps the later one's values.
    rs.addNew();
    rs.setValue(0, u"甲"_s);
    // Adding a second row does not save or drop the first: both stay pending, as rows 1 and 2.
    rs.addNew();
    rs.setValue(0, u"乙"_s);
    rs.moveTo(1);
    // Removing row 1 moves 乙 from row 2 to row 1. Its pending values must move with it, or the
    // update below would write an empty or wrong row.
    rs.cancelUpdate();
    QCOMPARE(rs.rowCount(), 2);
    QCOMPARE(rs.textAt(1, 0), u"乙"_s);
    rs.moveTo(1);
    rs.update();
    // 甲 was cancelled before any save, so it never reaches the file.
    QCOMPARE(lib.dump(u"select 类别名称 from 图书类别 order by rowid"_s), u"文学\n乙"_s);
}

// Covers where the current row lands after a delete. The argument of text is a column, so text(0)
// always reads the first column of whichever row is current.
void TestRecordset::deleteRow()
{
    TestLibrary lib;
    lib.addBookCategory(u"a"_s);
    lib.addBookCategory(u"b"_s);
    lib.addBookCategory(u"c"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 图书类别"_s);
    rs.moveNext();
    rs.deleteRow();
    QCOMPARE(lib.dump(u"select 类别名称 from 图书类别"_s), u"a\nc"_s);
    QCOMPARE(rs.text(0), u"c"_s); // the next row becomes current
    rs.deleteRow();
    QCOMPARE(rs.text(0), u"a"_s); // past the end: the last row
    rs.deleteRow();
    QVERIFY(rs.eof());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.deleteRow());

    // A row deleted behind the result set's back cannot be deleted again.
    lib.addBookCategory(u"d"_s);
    rs.open(u"select * from 图书类别"_s);
    // The result set still holds row d in memory, so its own delete finds nothing to remove in the
    // file and has to report that instead of passing silently.
    lib.exec(u"delete from 图书类别"_s);
    QVERIFY_THROWS_EXCEPTION(DbError, rs.deleteRow());
}

// Each case gives a column, a value, whether setValue takes it and the text that is then stored.
// Column 8 holds a 16-bit number and column 7 a date.
void TestRecordset::writesCheckedByType_data()
{
    QTest::addColumn<int>("ordinal"); // of 读者信息, except -1: 借阅信息.借阅编号
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored");
    QTest::newRow("text any") << 0 << QVariant(u" 张 三 "_s) << true << u" 张 三 "_s;
    // Blanks are trimmed and the fraction is rounded: 2.5 gives 3, so halves do not go to the even
    // neighbour.
    QTest::newRow("int16 text") << 8 << QVariant(u" 2.5 "_s) << true << u"3"_s;
    // The lowest 16-bit value is still accepted. 32768 in the next case is one above the highest,
    // 32767.
    QTest::newRow("int16 number") << 8 << QVariant(-32768) << true << u"-32768"_s;
    QTest::newRow("int16 overflow") << 8 << QVariant(u"32768"_s) << false << QString();
    QTest::newRow("int16 overflow number") << 8 << QVariant(40000) << false << QString();
    QTest::newRow("int16 word") << 8 << QVariant(u"五"_s) << false << QString();
    // An empty text is not read as 0 and is refused for a number column.
    QTest::newRow("int16 empty") << 8 << QVariant(u""_s) << false << QString();
    QTest::newRow("date text") << 7 << QVariant(u"2003/2/3"_s) << true << u"2003-02-03"_s;
    QTest::newRow("date QDate") << 7 << QVariant(QDate(2024, 2, 29)) << true << u"2024-02-29"_s;
    QTest::newRow("date impossible") << 7 << QVariant(u"2003-02-30"_s) << false << QString();
    QTest::newRow("date words") << 7 << QVariant(u"today"_s) << false << QString();
    QTest::newRow("autonumber") << -1 << QVariant(5) << false << QString();
}

void TestRecordset::writesCheckedByType()
{
    QFETCH(int, ordinal);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);
    TestLibrary lib;
    lib.addReader(u"R1"_s, u"李四"_s, u"学生"_s);
    // Gives the loans table one row, so the automatic number case fails because of the column and
    // not for lack of a current row.
    lib.exec(u"insert into 借阅信息 values (1, 'R1', '李四', 'B1', '书', '2020-01-01', '2020-01-15')"_s);
    Recordset rs(lib.conn());
    const bool loan = ordinal < 0;
    rs.open(loan ? u"select * from 借阅信息"_s : u"select * from 读者信息"_s);
    // The ordinal -1 stands for column 0 of the loans table; other values are used as they are.
    const int ord = loan ? 0 : ordinal;
    const QString before = rs.text(ord);
    if (!accepted) {
        // A plain try block is used because the message itself is checked, which
        // QVERIFY_THROWS_EXCEPTION does not allow.
        try {
            rs.setValue(ord, value);
            QFAIL("the value was accepted");
        } catch (const DbError& e) {
            QVERIFY(!e.description().isEmpty());
            QVERIFY(e.description().contains(rs.fieldName(ord))); // it names the column
        }
        // A refused value must leave no trace: the old text still reads back and nothing is left
        // pending for a later update to write.
        QCOMPARE(rs.text(ord), before);
        QVERIFY(!rs.hasPending());
        return;
    }
    rs.setValue(ord, value);
    rs.update();
    QCOMPARE(rs.text(ord), stored);
    // Reads the cell from the file as well, so a value that is right only in memory fails. The
    // table name can be fixed because the one loans case is refused and returns earlier.
    QCOMPARE(lib.scalar(u"select "_s + rs.fieldName(ord) + u" from 读者信息"_s).toString(), stored);
}

void TestRecordset::noCurrentRow_data()
{
    QTest::addColumn<int>("op");
    // The number is only an index into the switch of the test below, so a new operation needs both
    // a new case there and a higher limit here.
    for (int op = 0; op < 5; ++op) QTest::newRow(QByteArray::number(op).constData()) << op;
}

// Every operation must fail with the same message. That includes update, which is harmless when a
// row is current and nothing is pending, but an error when there is no row at all.
void TestRecordset::noCurrentRow()
{
    QFETCH(int, op);
    TestLibrary lib;
    Recordset rs(lib.conn());
    rs.open(u"select * from 图书类别"_s);
    QVERIFY(rs.eof());
    try {
        switch (op) {
        case 0: rs.text(0); break;
        case 1: rs.int16(0); break;
        case 2: rs.setValue(0, u"x"_s); break;
        case 3: rs.deleteRow(); break;
        case 4: rs.update(); break;
        }
        QFAIL("no error without a current row");
    } catch (const DbError& e) {
        QCOMPARE(e.description(), u"没有当前记录"_s);
    }
    QCOMPARE(lib.count(u"图书类别"_s), 0);
}

void TestRecordset::sqlErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("not a select star") << u"select 书名 from 书籍信息"_s;
    QTest::newRow("unknown table") << u"select * from 账户"_s;
    QTest::newRow("two statements") << u"select * from 书籍信息; delete from 书籍信息"_s;
    QTest::newRow("second statement after where") << u"select * from 书籍信息 where 1 = 1; delete from 书籍信息"_s;
    QTest::newRow("bad where") << u"select * from 书籍信息 where 没有这列 = ?"_s;
    QTest::newRow("join") << u"select * from 书籍信息, 借阅信息"_s;
    QTest::newRow("a value with no place in the query") << u"select * from 书籍信息"_s;
}

// Every query is opened with one value, so the last case fails although its SQL is valid: the
// value has no placeholder to go to.
void TestRecordset::sqlErrors()
{
    QFETCH(QString, sql);
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"书"_s);
    Recordset rs(lib.conn());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.open(sql, {u"x"_s}));
    // A failed open leaves the result set closed, and the count below shows that a second
    // statement holding a delete did not run.
    QVERIFY(!rs.isOpen());
    QCOMPARE(lib.count(u"书籍信息"_s), 1);
}

void TestRecordset::updateBatchIsAllOrNone()
{
    TestLibrary lib;
    lib.addBook(u"B1"_s, u"一"_s);
    lib.addBook(u"B2"_s, u"二"_s);
    lib.addBook(u"B3"_s, u"三"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 书籍信息"_s);
    // The arguments are row, column and value: this changes the title of the first book, an edit
    // that would be valid if saved alone.
    rs.setValueAt(0, 1, u"新一"_s);
    rs.setValueAt(2, 0, u"B2"_s); // duplicates B2's key: the save must fail
    try {
        rs.updateBatch();
        QFAIL("a duplicate key was saved");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(u"重复"_s), qPrintable(e.description()));
    }
    // The title of B1 must still be 一: the valid edit is undone together with the one that failed.
    QCOMPARE(lib.dump(u"select 书籍编号, 书名 from 书籍信息"_s), u"B1|一\nB2|二\nB3|三"_s);
    QVERIFY(rs.hasPending()); // kept for correction
    QCOMPARE(rs.textAt(0, 1), u"新一"_s);
    // Correcting the key is enough. The title edit on row 0 is still pending, so the next
    // updateBatch saves both.
    rs.setValueAt(2, 0, u"B4"_s);
    rs.updateBatch();
    QVERIFY(!rs.hasPending());
    QCOMPARE(lib.dump(u"select 书籍编号, 书名 from 书籍信息"_s), u"B1|新一\nB2|二\nB4|三"_s);
    rs.setValueAt(1, 1, u"改"_s);
    rs.cancelBatch();
    QCOMPARE(rs.textAt(1, 1), u"二"_s);
}

// After close the object reports end-of-data and refuses reads, but stays usable: the same object
// can be opened again.
void TestRecordset::closeAndReopen()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 图书类别"_s);
    rs.close();
    QVERIFY(!rs.isOpen());
    QVERIFY(rs.eof());
    QVERIFY_THROWS_EXCEPTION(DbError, rs.text(0));
    rs.open(u"select * from 图书类别"_s);
    QCOMPARE(rs.text(0), u"文学"_s);
}

void TestRecordset::rowsAcrossChunks_data()
{
    // Rows are packed into 1 MiB chunks; a larger row gets a chunk of its own.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("titleChars");
    QTest::addColumn<int>("bigRow"); // -1: none; else this row's title is 1.5 MiB of UTF-8
    // Each 书 takes 3 bytes in UTF-8, so a title of 600 is about 1800 bytes and 1500 rows need
    // about 2.6 MiB, which spans three chunks.
    QTest::newRow("rows over several chunks") << 1500 << 600 << -1;
    QTest::newRow("a row larger than a chunk") << 1000 << 600 << 500;
    QTest::newRow("the first row larger than a chunk") << 10 << 20 << 0;
}

void TestRecordset::rowsAcrossChunks()
{
    QFETCH(int, rows);
    QFETCH(int, titleChars);
    QFETCH(int, bigRow);
    TestLibrary lib;
    auto title = [&](int i) {
        // 1 << 19 is 524288 characters; at 3 bytes each that gives the 1.5 MiB row, which cannot
        // fit a 1 MiB chunk.
        const qsizetype n = i == bigRow ? (1 << 19) : titleChars;
        // The number in front makes every title different, so a cell read from the wrong row or
        // chunk is noticed.
        return QString::number(i).leftJustified(n, QChar(u'书'));
    };
    {
        Transaction tx(lib.conn());
        for (int i = 0; i < rows; ++i) lib.addBook(u"B%1"_s.arg(i), title(i));
        // After the gap a rowid no longer equals the row index plus one, so a rowid worked out
        // from the index would be wrong from B4 on.
        lib.conn().exec(u"delete from 书籍信息 where 书籍编号 = 'B3'"_s); // rowids with a gap
        tx.commit();
    }
    // Freed chunks are reused: the third result set is packed into the
    // chunks of the first while the second still holds its own.
    Recordset first(lib.conn());
    first.open(u"select * from 书籍信息"_s);
    first.close();
    Recordset second(lib.conn()), third(lib.conn());
    second.open(u"select * from 书籍信息"_s);
    third.open(u"select * from 书籍信息"_s);
    for (Recordset* rs : {&second, &third}) {
        QCOMPARE(rs->rowCount(), rows - (rows > 3 ? 1 : 0));
        for (int r = 0; r < rs->rowCount(); ++r) {
            // The title expected for a row comes from its own book number, B12 giving 12, since
            // row indexes shift after the deleted B3.
            const int i = rs->textAt(r, 0).mid(1).toInt();
            QCOMPARE(rs->textAt(r, 1), title(i));
            QCOMPARE(rs->rowidAt(r),
                     lib.conn().scalar(u"select rowid from 书籍信息 where 书籍编号 = ?"_s, {rs->textAt(r, 0)}).toLongLong());
        }
    }
    // A failed batch drops what it packed, a big row included, and keeps the rest.
    const int last = third.rowCount() - 1;
    // In the cases with a big row, the new title is also larger than a chunk, so the failed save
    // covers a row with a chunk of its own.
    third.setValueAt(0, 1, title(bigRow < 0 ? 0 : bigRow) + u"改"_s);
    third.setValueAt(last, 0, third.textAt(0, 0)); // a duplicate key: the save fails
    QVERIFY_THROWS_EXCEPTION(DbError, third.updateBatch());
    third.cancelBatch();
    // The second result set was never edited, so it serves as the reference for what the third
    // must show again.
    QCOMPARE(third.textAt(0, 1), second.textAt(0, 1));
    QCOMPARE(third.textAt(last, 0), second.textAt(last, 0));
    QCOMPARE(third.rowidAt(last), second.rowidAt(last));
}

void TestRecordset::textsKeptByteForByte_data()
{
    // Texts shaped like dates are held packed; every text must come back as stored.
    QTest::addColumn<QString>("text");
    QTest::newRow("date") << u"2024-02-29"_s;
    QTest::newRow("zeros") << u"0000-00-00"_s;
    // Month 15 and day 31 are the highest values that fit 4 and 5 bits. The next two cases go one
    // beyond, to 16 and 32, and must survive too, though none of these need be a real date.
    QTest::newRow("largest packed") << u"9999-15-31"_s;
    QTest::newRow("month 16") << u"2024-16-01"_s;
    QTest::newRow("day 32") << u"2024-01-32"_s;
    QTest::newRow("one-digit month") << u"2024-1-05"_s;
    QTest::newRow("letter") << u"2024-02-2x"_s;
    QTest::newRow("slashes") << u"2024/02/29"_s;
    // These are digits to Unicode but not ASCII, so turning them into numbers and back would
    // change the bytes.
    QTest::newRow("full-width digits") << u"２０２４-０２-２９"_s;
    QTest::newRow("ten digits") << u"2024020291"_s;
}

void TestRecordset::textsKeptByteForByte()
{
    QFETCH(QString, text);
    TestLibrary lib;
    lib.addBook(u"B1"_s, text);
    // Puts a real date in column 5 of the same row, so a date is read back next to whatever form
    // the title in column 1 takes.
    lib.exec(u"update 书籍信息 set 出版日期 = '2024-02-29'"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 书籍信息"_s);
    QCOMPARE(rs.text(1), text);
    QCOMPARE(rs.text(5), u"2024-02-29"_s);
    QCOMPARE(rs.text(2), u"文学"_s); // the cells after a packed one
}

void TestRecordset::staleRowIsNotWritten_data()
{
    QTest::addColumn<bool>("remove"); // delete the row instead of saving a change
    QTest::addColumn<QString>("other"); // what the second program did meanwhile
    QTest::addColumn<QString>("books"); // the books afterwards: number|title|author
    const QString replaced = u"B1|一|甲\nB9|新书|乙"_s;
    // Runs each of the three outside changes twice, once against a save and once against a delete,
    // which makes six cases.
    for (bool remove : {false, true}) {
        const char* act = remove ? "delete" : "save";
        // The new book takes over the rowid of B2, so a check by rowid alone would overwrite or
        // delete B9. The row's content has to be compared as well.
        QTest::addRow("%s: row replaced under the same rowid", act)
            << remove << u"delete from 书籍信息 where 书籍编号 = 'B2'; "
                         "insert into 书籍信息 values ('B9','新书','文学','乙','社','2001-01-01','2020-01-01','否')"_s
            << replaced;
        QTest::addRow("%s: row changed", act) << remove << u"update 书籍信息 set 作者 = '丙' where 书籍编号 = 'B2'"_s
                                              << u"B1|一|甲\nB2|二|丙"_s;
        QTest::addRow("%s: row deleted", act) << remove << u"delete from 书籍信息 where 书籍编号 = 'B2'"_s
                                              << u"B1|一|甲"_s;
    }
}

// Two programs on one file: a row written back after the other program
// changed, deleted or replaced it is left alone, and the change stays.
void TestRecordset::staleRowIsNotWritten()
{
    QFETCH(bool, remove);
    QFETCH(QString, other);
    QFETCH(QString, books);

    TestLibrary lib;
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"一"_s, u"文学"_s, u"甲"_s);
    lib.addBook(u"B2"_s, u"二"_s, u"文学"_s, u"甲"_s);
    Recordset rs(lib.conn());
    rs.open(u"select * from 书籍信息"_s);
    rs.moveNext();

    // A second connection to the same library plays the other program. It makes its change after
    // rs has read the rows, so rs holds an outdated copy of row 1.
    Connection desk;
    desk.open(Connection::workingLibraryText());
    // The replacing case holds two statements in one text, and exec is given one at a time. No
    // value in these statements may contain a semicolon followed by a blank.
    const QStringList statements = other.split(u"; "_s);
    for (const QString& sql : statements) desk.exec(sql);
    desk.close();

    if (remove) {
        QVERIFY_THROWS_EXCEPTION(RowConflict, rs.deleteRow());
        // A refused delete keeps the row in the result set, even though it may be gone from the
        // file.
        QCOMPARE(rs.rowCount(), 2);
    } else {
        rs.setValue(1, u"改过"_s);
        QVERIFY_THROWS_EXCEPTION(RowConflict, rs.update());
        // The edit stays pending after both the single and the batch save are refused, so the
        // typed text is not lost.
        QVERIFY(rs.rowHasPending(1));
        QCOMPARE(rs.text(1), u"改过"_s);
        QVERIFY_THROWS_EXCEPTION(RowConflict, rs.updateBatch());
        QVERIFY(rs.rowHasPending(1));
    }
    QCOMPARE(lib.dump(u"select 书籍编号, 书名, 作者 from 书籍信息 order by rowid"_s), books);
    // Reading again shows the other program's row, and that one can be written.
    rs.cancelBatch();
    rs.requery();
    QCOMPARE(rs.rowCount(), int(lib.count(u"书籍信息"_s)));
    // The first row is B1, which none of the outside changes touch, so this save has to work in
    // all six cases.
    rs.moveFirst();
    rs.setValue(1, u"再改"_s);
    rs.update();
    QCOMPARE(lib.scalar(u"select 书名 from 书籍信息 where 书籍编号 = 'B1'"_s).toString(), u"再改"_s);
}

void TestRecordset::readingBehindGivesTheSameAnswers_data()
{
    QTest::addColumn<QString>("op");
    for (const char* op : {"count", "walk to the end", "move to the last", "a row not read yet", "past the end",
                           "expected count", "edit a row not read", "delete", "add", "requery"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

void TestRecordset::readingBehindGivesTheSameAnswers()
{
    // Every operation on a result set that has read only its first rows
    // answers as one that read them all, and leaves the same rows in the file.
    QFETCH(QString, op);
    // With books B000 to B299 the filter from B010 leaves 290 rows, indexes 0 to 289. This is why
    // 289 is the last row and 290 lies beyond it in the cases below.
    const QString sql = u"select * from 书籍信息 where 书籍编号 >= ?"_s;
    // Runs the operation on a fresh library, either with 16 rows read at first or with all of
    // them, and returns everything observed as one text. Two runs agree only if values, errors and
    // the final file content all match.
    auto answer = [&](bool behind, bool& wasReading) {
        TestLibrary lib;
        fillBooks(lib, 300);
        Recordset rs(lib.conn());
        if (behind) rs.openFirst(sql, {u"B010"_s}, 16);
        else rs.open(sql, {u"B010"_s});
        wasReading = rs.reading() && rs.rowsRead() == 16;
        QStringList out;
        // A refusal becomes part of the answer, so both ways of reading must also fail at the same
        // point with the same message.
        auto attempt = [&](auto f) {
            try {
                f();
            } catch (const DbError& e) {
                out << u"refused: "_s + e.description();
            }
        };
        attempt([&] {
            if (op == u"count") {
                out << QString::number(rs.rowCount());
            } else if (op == u"walk to the end") {
                int n = 0;
                QString last;
                // Crosses from the 16 rows already read into the rest, so eof must not turn true
                // while rows are still to come.
                for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++n) last = rs.text(0);
                out << QString::number(n) << last << QString::number(rs.position());
            } else if (op == u"move to the last") {
                rs.moveTo(289);
                out << rs.text(0);
                // 290 is one past the last valid index. Whatever this does, it must do the same in
                // both runs.
                rs.moveTo(290);
            } else if (op == u"a row not read yet") {
                out << rs.textAt(200, 1) << QString::number(rs.rowidAt(250) - rs.rowidAt(0));
            } else if (op == u"past the end") {
                rs.moveTo(289);
                rs.moveNext();
                out << QString::number(rs.eof()) << QString::number(rs.position());
                // Already at end-of-data, so this step is refused and the refusal is recorded.
                rs.moveNext();
            } else if (op == u"expected count") {
                out << QString::number(rs.expectedCount()) << QString::number(rs.rowCount());
            } else if (op == u"edit a row not read") {
                rs.setValueAt(250, 1, u"改"_s);
                // Pairs a row among the first 16 with one far behind them, so that a single batch
                // saves both kinds.
                rs.setValueAt(3, 1, u"也改"_s);
                rs.updateBatch();
                out << rs.textAt(250, 1);
            } else if (op == u"delete") {
                rs.moveTo(5);
                rs.deleteRow();
                // Row 5 was B015, so 289 rows remain and B016 moves up into its place.
                out << QString::number(rs.rowCount()) << rs.textAt(5, 0);
            } else if (op == u"add") {
                rs.addNew();
                rs.setValue(0, u"C001"_s);
                rs.setValue(1, u"新书"_s);
                rs.update();
                out << QString::number(rs.position()) << QString::number(rs.rowCount()) << rs.text(0);
            } else if (op == u"requery") {
                rs.moveTo(200);
                rs.requery();
                out << QString::number(rs.position()) << rs.text(0);
            }
        });
        // Outside the attempt, so the file is compared even when the operation was refused.
        out << lib.dump(u"select 书籍编号, 书名 from 书籍信息 order by 书籍编号"_s);
        return out.join(u"\n"_s);
    };
    bool reading = false, unused = false;
    const QString behind = answer(true, reading);
    QVERIFY(reading); // the case really ran before the rest was read
    QCOMPARE(behind, answer(false, unused));
}

void TestRecordset::connectionFinishesTheReading_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("a write") << u"exec"_s;
    QTest::newRow("a transaction") << u"transaction"_s;
    QTest::newRow("closing") << u"close"_s;
}

void TestRecordset::connectionFinishesTheReading()
{
    // Whatever else runs on the connection while a result set reads behind
    // its first rows, its rows are those of the moment before, and a closed
    // connection leaves it with what it read (saying so for the rest).
    QFETCH(QString, what);
    TestLibrary lib;
    fillBooks(lib, 300);
    // Held by pointer so that the closing case can destroy the result set after its connection has
    // closed.
    auto rs = std::make_unique<Recordset>(lib.conn());
    rs->openFirst(u"select * from 书籍信息"_s, {}, 16);
    QVERIFY(rs->reading());
    if (what == u"exec") {
        // The delete must still report exactly one affected row although a read was in progress on
        // the same connection.
        QCOMPARE(lib.conn().exec(u"delete from 书籍信息 where 书籍编号 = 'B299'"_s), 1);
    } else if (what == u"transaction") {
        Transaction tx(lib.conn());
        lib.addBook(u"C001"_s, u"新书"_s);
        tx.commit();
    } else {
        lib.conn().close();
    }
    // In all three cases the reading has ended by now: completed before the write or the
    // transaction, or cut off by the close.
    QVERIFY(!rs->reading());
    if (what == u"close") {
        QCOMPARE(rs->rowsRead(), 16);
        QCOMPARE(rs->textAt(15, 0), u"B015"_s);
        // The total cannot be known once the rest is out of reach, so asking for it is an error
        // and not an answer of 16. Rows 0 to 15 stay readable.
        QVERIFY_THROWS_EXCEPTION(DbError, rs->rowCount());
        QVERIFY_THROWS_EXCEPTION(DbError, rs->textAt(16, 0));
        rs.reset(); // after its connection: nothing left to release
        return;
    }
    // B299 has been deleted, or C001 added, in the file by now. The result set shows neither,
    // because the remaining rows were read before the change.
    QCOMPARE(rs->rowCount(), 300);
    QCOMPARE(rs->textAt(299, 0), u"B299"_s);
}

void TestRecordset::repeatedTextsGivenBackExactly()
{
    // A result read behind a grid keeps a column's repeated texts once;
    // every cell still comes back byte for byte, also texts of the same
    // length and ends that differ inside, and past the 255 kept.
    TestLibrary lib;
    auto middle = [](int n, int i) { // n characters, the same first and last 8 bytes
        QString t(n, u'a');
        // For 30 characters the digit sits at index 15, outside the first 8 bytes (0 to 7) and the
        // last 8 (22 to 29), so comparing length and ends would wrongly treat two such texts as
        // equal.
        t[n / 2] = QChar(u'0' + i % 10);
        return t;
    };
    // Mixes very short texts, lengths 64 and 65 next to each other, and two names of equal length
    // that differ only in the last character.
    const QStringList publishers{u"出版社"_s, u"x"_s, u"是"_s, QString(64, u'p'), QString(65, u'p'), u"人民文学出版社"_s,
                                 u"人民文学出版杜"_s};
    {
        Transaction tx(lib.conn());
        for (int i = 0; i < 700; ++i) {
            // Three lengths with ten possible digits give 30 different authors over 700 books, so
            // each is repeated many times.
            const QString author = i % 3 == 0 ? middle(12, i) : i % 3 == 1 ? middle(30, i) : middle(5, i);
            lib.addBook(u"B%1"_s.arg(i, 4, 10, QChar(u'0')), u"书%1"_s.arg(i), u"文学"_s, author,
                        publishers[i % publishers.size()] + (i >= 400 ? QString::number(i) : QString()),
                        i % 2 ? u"是"_s : u"否"_s);
        }
        tx.commit();
    }
    Recordset all(lib.conn()), behind(lib.conn());
    all.open(u"select * from 书籍信息"_s);
    behind.openFirst(u"select * from 书籍信息"_s, {}, 16);
    // Asking for the count makes the result set read all remaining rows, so the loop below
    // compares complete results.
    QCOMPARE(behind.rowCount(), 700);
    for (int r = 0; r < 700; ++r)
        for (int c = 0; c < all.fieldCount(); ++c) QCOMPARE(behind.textAt(r, c), all.textAt(r, c));
    // A row written back is packed anew and reads back as the file has it.
    behind.setValueAt(5, 4, publishers[0]);
    behind.setValueAt(6, 3, middle(30, 7));
    behind.updateBatch();
    QCOMPARE(behind.textAt(5, 4), publishers[0]);
    QCOMPARE(behind.textAt(6, 3), middle(30, 7));
    // Row 6 is book B0006, as numbering starts at 0 and no book was deleted. The author is checked
    // in the file too.
    QCOMPARE(lib.scalar(u"select 作者 from 书籍信息 where 书籍编号 = 'B0006'"_s).toString(), middle(30, 7));
}

// Supplies a main that runs all the slots without a GUI. The moc include after it is needed
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordset)
#include "test_recordset.moc"
