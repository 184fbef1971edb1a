// A book's details: the schema steps that add them, tested from a library
// file that the release before wrote (library-v2.mdb: lendra-admin init and
// demo of version 2), and the copy's rows going with their book.
#include "admin.h"
#include "bookdetails.h"
#include "books.h"
#include "exchange.h"
#include "recordset.h"
#include "schema.h"
#include "testlibrary.h"
#include "upgrade.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The first test follows one library file through the upgrade, the second works through a test
// library's connection, and the last needs no library at all.
class TestBookDetails : public QObject {
    Q_OBJECT
private slots:
    void upgradeFromVersion2();
    void detailsGoWithTheirBook();
    void checkTyped_data();
    void checkTyped();
};

namespace {
// Sorted by type and name, so two files built in a different order of steps give the same text.
// sqlite_stat1 is left out because ANALYZE creates it, and one file may have been analysed and the
// other not. The sql column holds the statement text, so an upgrade step has to leave the same
// wording as a fresh library, not merely equivalent columns.
QString schemaOf(const QString& file)
{
    Connection c;
    c.openReadOnly(file);
    return dumpRows(c, u"select type, name, tbl_name, sql from sqlite_schema where name <> 'sqlite_stat1' "
                       "order by type, name"_qs) +
           u"\n"_qs + dumpRows(c, u"select * from pragma_user_version, pragma_application_id"_qs);
}

// The tables come from the list of the given version, not from the file. A call with 2 on an
// upgraded file therefore passes over the tables added since, while a changed row or an added
// column in an old table still shows. Ordering by rowid keeps the text repeatable.
QString rowsOf(const QString& file, int version)
{
    Connection c;
    c.openReadOnly(file);
    QString all;
    for (const schema::Table* t : schema::tablesOf(version))
        all += t->name + u":\n"_qs + dumpRows(c, u"select * from "_qs + t->name + u" order by rowid"_qs) + u"\n"_qs;
    return all;
}
} // namespace

void TestBookDetails::upgradeFromVersion2()
{
    if (TestLibrary::onServer()) QSKIP("a file test");
    QTemporaryDir dir;
    // The names below are relative, so the process moves into the temporary directory and returns
    // at the end.
    const QString old = QDir::currentPath();
    QVERIFY(QFile::copy(QFINDTESTDATA("library-v2.mdb"), dir.filePath(u"lendra.mdb"_qs)));
    // QFile::copy carries over the permissions of the source, which may be read-only in a source
    // tree, and the upgrade has to write.
    QFile::setPermissions(dir.filePath(u"lendra.mdb"_qs), QFile::ReadOwner | QFile::WriteOwner);
    QDir::setCurrent(dir.path());
    QCOMPARE(admin::fileVersion(u"lendra.mdb"_qs), 2);
    const QString before = rowsOf(u"lendra.mdb"_qs, 2);
    const admin::UpgradeReport r = admin::upgradeFile(u"lendra.mdb"_qs);
    QCOMPARE(r.from, 2);
    // Compared with the current number, not a literal, so the test still holds when a later
    // version is added.
    QCOMPARE(r.to, schema::current().number);
    QVERIFY(r.lines.join(u'\n').contains(u"图书详情"_qs));
    admin::createLibrary(dir.filePath(u"fresh.mdb"_qs), u"admin"_qs, u"x"_qs);
    // Upgrading and creating are two ways to the same schema; a change made in one of them alone
    // shows up here.
    QCOMPARE(schemaOf(u"lendra.mdb"_qs), schemaOf(dir.filePath(u"fresh.mdb"_qs)));
    QCOMPARE(rowsOf(u"lendra.mdb"_qs, 2), before);
    {
        // The block ends the connection's life before the check further down looks at the same
        // file.
        Connection c;
        c.open(Connection::libraryText());
        // The upgrade adds the table empty: the copies already there get no row of details.
        QCOMPARE(dumpRows(c, u"select count(*) from 复本详情"_qs), u"0"_qs);
        books::Extra e;
        // In order: ISBN, call number, price, pages, note. The price is text with its currency
        // code.
        e.details = {u"9787111123453"_qs, u"I242.4/C123"_qs, u"CNY45.00"_qs, 1606, {}};
        books::add(c, {u"WX901"_qs, u"新书"_qs, u"文学"_qs, QString(), QString(), u"2001-01-01"_qs, u"2020-01-01"_qs, u"否"_qs}, e);
        QCOMPARE(bookdetails::load(c, u"WX901"_qs)->callNumber, u"I242.4/C123"_qs);
        QCOMPARE(bookdetails::load(c, u"WX901"_qs)->price, u"CNY45.00"_qs);
    }
    QVERIFY(admin::check(u"lendra.mdb"_qs).ok());
    QDir::setCurrent(old);
}

void TestBookDetails::detailsGoWithTheirBook()
{
    // Deleting a book (as the maintenance grid does) deletes its details in
    // the same transaction, on the file and on the server.
    TestLibrary tl;
    tl.addBookCategory(u"文学"_qs);
    // Added without details, so B1 and B2 never appear in the dumps of 复本详情 below.
    tl.addBook(u"B1"_qs, u"一"_qs);
    tl.addBook(u"B2"_qs, u"二"_qs);
    books::Extra e1, e2;
    // Two titles under one ISBN. B3 gets a note and B4 a price, the two columns that stand beside
    // the number in 复本详情.
    e1.details = {u"9787111123453"_qs, u"I242"_qs, {}, 0, u"旧"_qs};
    e2.details = {u"9787111123453"_qs, {}, u"CNY1"_qs, 0, {}};
    books::add(tl.conn(), {u"B3"_qs, u"三"_qs, u"文学"_qs, QString(), QString(), u"2001-01-01"_qs, u"2020-01-01"_qs, u"否"_qs}, e1);
    books::add(tl.conn(), {u"B4"_qs, u"四"_qs, u"文学"_qs, QString(), QString(), u"2001-01-01"_qs, u"2020-01-01"_qs, u"否"_qs}, e2);
    // The last argument leaves out the book being asked about, so B4 isn't reported as sharing its
    // own ISBN.
    QCOMPARE(bookdetails::booksWithIsbn(tl.conn(), u"9787111123453"_qs, u"B4"_qs), QStringList{u"B3"_qs});
    Recordset rs(tl.conn());
    rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {u"B3"_qs});
    rs.deleteRow();
    rs.close();
    QCOMPARE(tl.dump(u"select 书籍编号 from 复本详情"_qs), u"B4"_qs);
    // B3 was the one copy of its title, so the title's row in 书目 goes as well.
    QCOMPARE(tl.dump(u"select count(*) from 书目 where 书名 = '三'"_qs), u"0"_qs);
    // A book given a new number in the grid keeps its details and its title.
    rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {u"B4"_qs});
    // Column 0 is 书籍编号, the key by which the details are found.
    rs.setValue(0, u"B9"_qs);
    rs.update();
    rs.close();
    QCOMPARE(tl.dump(u"select 书籍编号 || ' ' || 价格 from 复本详情"_qs), u"B9 CNY1"_qs);
    QCOMPARE(bookdetails::load(tl.conn(), u"B9"_qs)->isbn, u"9787111123453"_qs);
    rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {u"B9"_qs});
    // Back to B4, the number that the export below expects.
    rs.setValue(0, u"B4"_qs);
    rs.update();
    rs.close();
    QCOMPARE(tl.dump(u"select 书籍编号 from 复本详情"_qs), u"B4"_qs);
    // Exported like the other tables.
    QByteArray csv;
    // One row is counted, the heading not included. The empty note leaves a trailing comma, lines
    // end in CRLF, and nothing may stand before the heading.
    QCOMPARE(exchange::exportCsv(tl.conn(), u"复本详情"_qs, csv), 1);
    QVERIFY2(csv.startsWith("书籍编号,价格,备注\r\nB4,CNY1,\r\n"), csv.constData());
}

void TestBookDetails::checkTyped_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("refusal"); // "field: message", empty when accepted
    QTest::newRow("fine") << "7-111-12345-X" << "320" << "";
    QTest::newRow("empty is fine") << "" << "" << "";
    // The first twelve digits, weighted 1 and 3 in turn, add up to 97; 3 more make 100, so the
    // last digit should be 3 and not 4.
    QTest::newRow("wrong check digit") << "9787111123454" << "" << u"ISBN: ISBN 校验位不对，应为 3"_qs;
    QTest::newRow("negative pages") << "" << "-1" << u"页数: 页数必须是 0 到 32767 之间的整数"_qs;
    QTest::newRow("pages not a number") << "" << u"三百"_qs << u"页数: 页数必须是 0 到 32767 之间的整数"_qs;
}

// On refusal the check returns the reason and names the field through its last argument; an empty
// reason means that the details were filled in. The call number is typed with spaces around it to
// see them trimmed.
void TestBookDetails::checkTyped()
{
    QFETCH(QString, isbn);
    QFETCH(QString, pages);
    QFETCH(QString, refusal);
    bookdetails::Details d;
    QString field;
    const QString why = bookdetails::check({isbn, u" A1 "_qs, {}, pages, {}}, d, &field);
    QCOMPARE(why.isEmpty() ? QString() : field + u": "_qs + why, refusal);
    if (why.isEmpty()) QCOMPARE(d.callNumber, u"A1"_qs);
}

QTEST_GUILESS_MAIN(TestBookDetails)
#include "test_bookdetails.moc"
