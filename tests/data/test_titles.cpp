// Titles over copies: the upgrade that groups the books of a version-5
// library (library-v5.mdb, written by that release) by the rule, every
// path that writes a book keeping each book on one title, the review with
// merge and split, and what check and repair find and mend.
#include "admin.h"
#include "books.h"
#include "connection.h"
#include "exchange.h"
#include "lending.h"
#include "pg_schema.h"
#include "recordset.h"
#include "repair.h"
#include "schema.h"
#include "testlibrary.h"
#include "titles.h"
#include "upgrade.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Sets up a library for nearly all of these tests, writes books by one of the program's routes,
// and compares which title number a copy ended up on. Title numbers come from the database, so a
// test reads them with titleOf and compares later answers with these. Most tests end by expecting
// an empty titles::problems, which catches a wrong link, a stale key or an empty title that the
// direct comparisons miss. Damage is done with raw SQL, past the books unit. The command test
// closes its connection while the admin program works on the library, then reopens it to look at
// the result.
class TestTitles : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in this order; a slot with the suffix _data supplies the rows
    // for the slot of the same name and is not a test itself.
    void foldedKey_data();
    void foldedKey();
    void upgradeGroupsByTheRule();
    void newCopiesFindTheirTitle();
    void renamedCopies();
    void deletedCopies();
    void importsJoinTitles();
    void reviewMergeSplit();
    void badIdsWriteNothing();
    void checkFindsAndRepairMends();
    void programRefusesBrokenLinks_data();
    void programRefusesBrokenLinks();
    void onlyBooksWritesTheBooks();
    void command();
};

namespace {
// Each title with several copies, "书名: B1 B2", sorted.
QString groups(Connection& c)
{
    // The query sorts by 书目编号 first, so a title's copies arrive together and comparing with the
    // last entry is enough to start a new group. Without that order one title would appear as
    // several groups.
    std::vector<std::pair<qint64, QStringList>> byTitle;
    QMap<qint64, QString> names;
    Statement st(c, u"select t.书目编号, t.书名, l.书籍编号 from 书目 t join 书目复本 l on l.书目编号 = t.书目编号 "
                    "order by t.书目编号, l.书籍编号"_qs);
    while (st.step()) {
        const qint64 id = st.value(0).toLongLong();
        if (byTitle.empty() || byTitle.back().first != id) byTitle.push_back({id, {}});
        byTitle.back().second << st.value(2).toString();
        names[id] = st.value(1).toString();
    }
    QStringList out;
    for (const auto& [id, copies] : byTitle)
        if (copies.size() > 1) out << names[id] + u": "_qs + copies.join(u' ');
    // Sorted by text, so the result does not depend on the title numbers: 三 (U+4E09) comes before
    // 围 (U+56F4), and the full-width Ｐ (U+FF30) comes last.
    out.sort();
    return out.join(u'\n');
}

// The eight values stand in the column order of 书籍信息, because newCopiesFindTheirTitle sets them in
// a recordset by index.
QVariantList bookRow(const QString& no, const QString& title, const QString& author = u"作者"_qs,
                     const QString& publisher = u"出版社"_qs)
{
    return {no, title, u"文学"_qs, author, publisher, u"2001-01-01"_qs, u"2020-05-06"_qs, u"否"_qs};
}

// Gives 0 for a number that is on no title, which renamedCopies expects of a number no longer in
// use.
qint64 titleOf(TestLibrary& lib, const QString& no) { return titles::titleOf(lib.conn(), no); }
} // namespace

void TestTitles::foldedKey_data()
{
    // foldedKey reads positions 0 to 3 of the list, so a row must give all four parts, empty ones
    // included.
    QTest::addColumn<QStringList>("a"); // isbn, 书名, 作者, 出版社
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("same");
    // With an ISBN on both sides, author and publisher do not count.
    QTest::newRow("same ISBN and title") << QStringList{u"9787536692930"_qs, u"三体"_qs, u"刘慈欣"_qs, u"重庆"_qs}
                                         << QStringList{u"9787536692930"_qs, u"三体"_qs, u"别人"_qs, u"别处"_qs} << true;
    // The ISBN alone does not join two books; the title must agree as well.
    QTest::newRow("same ISBN, other title") << QStringList{u"9787536692930"_qs, u"三体"_qs, {}, {}}
                                            << QStringList{u"9787536692930"_qs, u"三体全集"_qs, {}, {}} << false;
    // Three foldings at once: full-width letters become ordinary ones, the ideographic space
    // between the names becomes a plain space, and spaces around the title go.
    QTest::newRow("full-width and case") << QStringList{{}, u"ＰＹＴＨＯＮ编程"_qs, u"Ｍａｒｋ　Ｌｕｔｚ"_qs, u"Ｏ'Ｒｅｉｌｌｙ"_qs}
                                         << QStringList{{}, u" python编程 "_qs, u"mark lutz"_qs, u"o'reilly"_qs} << true;
    QTest::newRow("other publisher") << QStringList{{}, u"围城"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs}
                                     << QStringList{{}, u"围城"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs} << false;
    // A book with an ISBN never shares a key with one that lacks it, even when the other three
    // parts are equal.
    QTest::newRow("one has an ISBN") << QStringList{u"9787536692930"_qs, u"三体"_qs, u"刘慈欣"_qs, u"重庆"_qs}
                                     << QStringList{{}, u"三体"_qs, u"刘慈欣"_qs, u"重庆"_qs} << false;
    // Simply appended, both sides would read "abc"; the key has to keep the boundary between title
    // and author.
    QTest::newRow("parts do not run together") << QStringList{{}, u"ab"_qs, u"c"_qs, {}}
                                               << QStringList{{}, u"a"_qs, u"bc"_qs, {}} << false;
    // Case folding must reach beyond ASCII: É (U+00C9) and é (U+00E9) give the same key.
    QTest::newRow("accented capital") << QStringList{{}, u"ÉTÉ"_qs, {}, {}} << QStringList{{}, u"été"_qs, {}, {}} << true;
}

void TestTitles::foldedKey()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, same);
    // Only equality is tested, so the text of the key itself is not fixed here.
    QCOMPARE(titles::key(a[0], a[1], a[2], a[3]) == titles::key(b[0], b[1], b[2], b[3]), same);
}

// The version-5 file upgraded (on a server: its rows put into a server
// library of version 5 first): copies grouped by the rule, the details
// split between title and copy, every other book a title of its own, the
// near misses offered for review, and the check content.
void TestTitles::upgradeGroupsByTheRule()
{
    std::optional<TestLibrary> cluster; // the server suite's cluster, for its own database
    if (TestLibrary::onServer()) {
        cluster.emplace();
        cluster->conn().close();
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QVERIFY(QFile::copy(QFINDTESTDATA("library-v5.mdb"), u"lendra.mdb"_qs));
    // QFile::copy takes the permissions over from the test data, which may be read-only, and the
    // upgrade has to write to this file.
    QFile::setPermissions(u"lendra.mdb"_qs, QFile::ReadOwner | QFile::WriteOwner);
    QString conninfo, db;
    if (TestLibrary::onServer()) {
        // The process id keeps runs that share a cluster out of each other's database.
        db = u"lendra_titles_v5_%1"_qs.arg(QCoreApplication::applicationPid());
        // Connects to the postgres database because PostgreSQL cannot drop the database a session
        // is connected to. No transaction is opened here, as create database is not allowed inside
        // one.
        Connection cluster;
        cluster.openServer(TestLibrary::serverConninfo(u"postgres"_qs), false);
        cluster.exec(u"drop database if exists "_qs + db);
        cluster.exec(u"create database "_qs + db);
        conninfo = TestLibrary::serverConninfo(db);
        {
        Connection file, server;
        file.openReadOnly(u"lendra.mdb"_qs);
        server.openServer(conninfo, false);
        // PostgreSQL takes create table into a transaction like any other statement, so the tables
        // and their rows appear together at the commit.
        Transaction tx(server);
        for (const QString& st : pg_schema::createStatements(5)) server.exec(st);
        for (const schema::Table* t : schema::tablesOf(5)) {
            // One column list serves both the select and the insert, so value c goes into the
            // column it came from even if the two tables order their columns differently.
            const QString cols = schema::columnList(*t);
            // One mark for each column: three columns give "values (?, ?, ?)".
            QStringList marks;
            for (size_t i = 0; i < t->columns.size(); ++i) marks << u"?"_qs;
            Statement rows(file, u"select "_qs + cols + u" from "_qs + t->name + u" order by rowid"_qs);
            while (rows.step()) {
                QVariantList values;
                for (int c = 0; c < rows.columnCount(); ++c) values << rows.value(c);
                server.exec(u"insert into "_qs + t->name + u" ("_qs + cols + u") values ("_qs + marks.join(u", "_qs) + u")"_qs,
                            values);
            }
        }
        // After the commit the block ends and closes both connections. upgradeServer refuses to
        // run while another session is connected to the database, so this must happen before it is
        // called.
        tx.commit();
        }
        QFile::remove(u"lendra.mdb"_qs);
        admin::upgradeServer(Connection::serverText(conninfo));
    } else {
        admin::upgradeFile(u"lendra.mdb"_qs);
    }
    {
        Connection c;
        // conninfo is filled only in a server run, so its being empty selects the file from here
        // on.
        c.open(conninfo.isEmpty() ? Connection::libraryText() : Connection::serverText(conninfo));
        QCOMPARE(c.schemaVersion(), schema::current().number);
        // The 围城 of the other publisher has a single copy, so groups leaves it out; it shows up in
        // the review further down.
        QCOMPARE(groups(c), QStringList({u"三体: T3001 T3002 T3003"_qs, u"围城: W4001 W4002 WX011"_qs,
                                         u"ＰＹＴＨＯＮ编程: P5001 P5002 P5003"_qs})
                                .join(u'\n'));
        // Three titles have three copies and, if none is empty, the other 32 have one: 9 + 32
        // makes 41 books on 35 titles.
        QCOMPARE(dumpRows(c, u"select count(*) from 书目"_qs), u"35"_qs);
        // One link for each book: a book left out or linked twice would make the counts differ.
        QCOMPARE(dumpRows(c, u"select count(*) from 书目复本"_qs), dumpRows(c, u"select count(*) from 书籍信息"_qs));
        // T3003 has no row of its own in 复本详情, as the next comparison shows, yet its ISBN, call
        // number and year are reached through the title.
        QCOMPARE(dumpRows(c, u"select t.isbn, t.索书号, t.出版年 from 书目 t join 书目复本 l on l.书目编号 = t.书目编号 "
                             "where l.书籍编号 = 'T3003' order by t.书目编号"_qs),
                 u"9787536692930|I247.55 L662|2008"_qs);
        // The price stays with the copy, so two copies of one title have a row each.
        QCOMPARE(dumpRows(c, u"select 书籍编号, 价格 from 复本详情 order by 书籍编号"_qs), u"T3001|CNY23.00\nT3002|CNY23.00"_qs);
        // The lent and the withdrawn copies count where they are.
        const titles::Counts w = titles::countsOf(c, titles::titleOf(c, u"WX011"_qs));
        // The order is copies, on shelf, lent, withdrawn: 3 = 1 + 1 + 1, so the withdrawn copy is
        // still part of the total.
        QCOMPARE(QList<int>({w.copies, w.onShelf, w.lent, w.withdrawn}), QList<int>({3, 1, 1, 1}));
        // Asked through another copy of the same title, the line gives the same totals.
        QCOMPARE(titles::copiesLine(c, u"W4001"_qs), u"同书共 3 册，在架 1 册"_qs);
        QStringList sets;
        for (const auto& set : titles::review(c)) {
            QStringList names;
            for (const titles::Title& t : set) names << t.title + u'/' + t.publisher;
            sets << names.join(u", "_qs);
        }
        // The upgrade must leave both pairs unjoined and merely offer them. The sets are not
        // sorted here, so the order in which review returns them is fixed too.
        QCOMPARE(sets, QStringList({u"围城/人民文学出版社, 围城/江苏文艺出版社"_qs, u"三体/重庆出版社, 三体全集/重庆出版社"_qs}));
        QCOMPARE(titles::problems(c), QStringList());
    }
    // admin::check takes a file name, so a server run skips it and drops its database instead.
    if (conninfo.isEmpty()) {
        const admin::CheckReport r = admin::check(u"lendra.mdb"_qs);
        QVERIFY2(r.ok(), qPrintable(r.problems.join(u'\n')));
    } else {
        Connection cluster;
        cluster.openServer(TestLibrary::serverConninfo(u"postgres"_qs), false);
        // The force option ends sessions that are still connected, which would otherwise make the
        // drop fail.
        cluster.exec(u"drop database if exists "_qs + db + u" with (force)"_qs);
    }
    QDir::setCurrent(old);
}

// The add-book path and the grids: a new book joins the one title the rule
// finds, else a new one; 添加复本 joins the title named.
void TestTitles::newCopiesFindTheirTitle()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs);
    // The leading space is folded away, so this is the same title as A1.
    lib.addBook(u"A2"_qs, u" 围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs);
    lib.addBook(u"A3"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs);
    QCOMPARE(titleOf(lib, u"A2"_qs), titleOf(lib, u"A1"_qs));
    QVERIFY(titleOf(lib, u"A3"_qs) != titleOf(lib, u"A1"_qs));
    // The grid's new row.
    Recordset rs(lib.conn());
    // Selecting all columns gives them in the table's order, which the index c below depends on.
    rs.open(u"select * from 书籍信息"_qs);
    rs.addNew();
    const QVariantList row = bookRow(u"A4"_qs, u"围城"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs);
    for (int c = 0; c < row.size(); ++c) rs.setValue(c, row[c]);
    rs.update();
    rs.close();
    QCOMPARE(titleOf(lib, u"A4"_qs), titleOf(lib, u"A3"_qs));
    // 添加复本: onto the title chosen, whatever the copy's fields.
    books::Extra copy;
    // A title number set here takes the place of the rule. A5 has another title, author and
    // publisher than A1 and would otherwise get a title of its own.
    copy.title = titleOf(lib, u"A1"_qs);
    copy.details.price = u"CNY9"_qs;
    books::add(lib.conn(), bookRow(u"A5"_qs, u"围城（第二版）"_qs), copy);
    QCOMPARE(titleOf(lib, u"A5"_qs), titleOf(lib, u"A1"_qs));
    // The three copies are A1, A2 and A5.
    QCOMPARE(titles::copiesLine(lib.conn(), u"A5"_qs), u"同书共 3 册，在架 3 册"_qs);
    // An ISBN joins by ISBN and title.
    books::Extra isbn;
    isbn.details.isbn = u"9787536692930"_qs;
    // add returns the number of the title the book went to, here a new one, since no title has
    // this ISBN yet.
    const qint64 t1 = books::add(lib.conn(), bookRow(u"S1"_qs, u"三体"_qs), isbn);
    QCOMPARE(books::add(lib.conn(), bookRow(u"S2"_qs, u"三体"_qs, u"别人"_qs), isbn), t1);
    QVERIFY(books::add(lib.conn(), bookRow(u"S3"_qs, u"三体全集"_qs), isbn) != t1);
    // The same title as S1 but without an ISBN, so the keys differ and a new title is made.
    QVERIFY(books::add(lib.conn(), bookRow(u"S4"_qs, u"三体"_qs)) != t1);
    // No title has this number; add must refuse it and leave no row for the book either.
    copy.title = 99999;
    QVERIFY_THROWS_EXCEPTION(DbError, books::add(lib.conn(), bookRow(u"X1"_qs, u"无"_qs), copy));
    QCOMPARE(lib.count(u"书籍信息"_qs, u"书籍编号 = 'X1'"_qs), 0);
    QCOMPARE(titles::problems(lib.conn()), QStringList());
}

// Changes a book's fields through a recordset and follows its title. A title with a single copy
// changes along with it, whereas a copy that shares its title has to leave it, since changing the
// title would change the other copies' book too.
void TestTitles::renamedCopies()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs);
    lib.addBook(u"A2"_qs, u"围城"_qs);
    lib.addBook(u"B1"_qs, u"边城"_qs);
    const qint64 wei = titleOf(lib, u"A1"_qs), bian = titleOf(lib, u"B1"_qs);
    // The column is an index into 书籍信息: 0 is the number, 1 the title, 3 the author.
    auto rename = [&](const QString& no, int column, const QString& value) {
        Recordset rs(lib.conn());
        rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {no});
        rs.setValue(column, value);
        rs.update();
    };
    // The only copy renames its title.
    rename(u"B1"_qs, 1, u"边城（新版）"_qs);
    // The title keeps its number when its text changes.
    QCOMPARE(titleOf(lib, u"B1"_qs), bian);
    QCOMPARE(lib.dump(u"select 书名 from 书目 where 书目编号 = ?"_qs, {bian}), u"边城（新版）"_qs);
    // One of two moves to the title that fits …
    rename(u"A2"_qs, 1, u"边城（新版）"_qs);
    // B1's title was renamed a moment ago, so A2 finds it only if the title's key was renewed
    // together with its name.
    QCOMPARE(titleOf(lib, u"A2"_qs), bian);
    QCOMPARE(titleOf(lib, u"A1"_qs), wei);
    // … or to a new one; the other copy keeps its title.
    lib.addBook(u"A3"_qs, u"围城"_qs);
    // A3 had joined A1 on 围城; with the new author no existing title fits.
    rename(u"A3"_qs, 3, u"别的作者"_qs);
    QVERIFY(titleOf(lib, u"A3"_qs) != wei && titleOf(lib, u"A3"_qs) != bian);
    // A new number takes its title along.
    rename(u"A1"_qs, 0, u"A9"_qs);
    QCOMPARE(titleOf(lib, u"A9"_qs), wei);
    QCOMPARE(titleOf(lib, u"A1"_qs), 0);
    QCOMPARE(titles::problems(lib.conn()), QStringList());
}

// A title goes when its last copy is deleted, unless the lending history names that copy; then the
// title stays without copies and is marked 保留.
void TestTitles::deletedCopies()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addReaderCategory(u"学生"_qs, 3, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs);
    lib.addBook(u"A2"_qs, u"围城"_qs);
    lib.addBook(u"L1"_qs, u"边城"_qs);
    const qint64 wei = titleOf(lib, u"A1"_qs), bian = titleOf(lib, u"L1"_qs);
    // L1 was lent once: the history names it.
    lending::lend(lib.conn(), u"L1"_qs, u"R1"_qs, QDate(2027, 1, 1));
    lending::returnBook(lib.conn(), u"L1"_qs, QDate(2027, 1, 2));
    auto remove = [&](const QString& no) {
        Recordset rs(lib.conn());
        rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {no});
        rs.deleteRow();
    };
    remove(u"A1"_qs);
    // A2 is still on the title, so deleting A1 must not remove it.
    QCOMPARE(lib.count(u"书目"_qs, u"书目编号 = ?"_qs, {wei}), 1);
    remove(u"A2"_qs);
    QCOMPARE(lib.count(u"书目"_qs, u"书目编号 = ?"_qs, {wei}), 0);
    remove(u"L1"_qs);
    // The book was returned before it was deleted, so what keeps the title is the past loan, not a
    // current one.
    QCOMPARE(lib.dump(u"select 保留 from 书目 where 书目编号 = ?"_qs, {bian}), u"1"_qs);
    QCOMPARE(lib.count(u"书目复本"_qs), 0);
    // A title marked 保留 may be empty without being reported, unlike the empty titles in
    // checkFindsAndRepairMends.
    QCOMPARE(titles::problems(lib.conn()), QStringList());
}

// The CSV and MARC imports join the titles already there, and each other.
void TestTitles::importsJoinTitles()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs);
    // C1 agrees with A1 in title, author and publisher; dates play no part. C2 and C3 agree with
    // each other and with nothing in the library, so C3 has to find the title that C2 creates
    // during the same import.
    const QByteArray csv = u"书籍编号,书名,类别,作者,出版社,出版日期,登记日期,是否被借出\r\n"
                           "C1,围城,文学,钱钟书,人民文学出版社,1991-02-01,2026-09-01,否\r\n"
                           "C2,新书,文学,某人,某社,1991-02-01,2026-09-01,否\r\n"
                           "C3,新书,文学,某人,某社,1991-02-01,2026-09-01,否\r\n"_qs.toUtf8();
    // prepare turns the bytes into a plan, and write then carries the plan out.
    const exchange::Plan plan = exchange::prepare(lib.conn(), u"书籍信息"_qs, csv);
    QVERIFY(exchange::write(lib.conn(), plan));
    QCOMPARE(titleOf(lib, u"C1"_qs), titleOf(lib, u"A1"_qs));
    QCOMPARE(titleOf(lib, u"C3"_qs), titleOf(lib, u"C2"_qs));
    QVERIFY(titleOf(lib, u"C2"_qs) != titleOf(lib, u"A1"_qs));
    QCOMPARE(titles::problems(lib.conn()), QStringList());
}

void TestTitles::reviewMergeSplit()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs);
    lib.addBook(u"A2"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs);
    lib.addBook(u"A3"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs);
    const qint64 a = titleOf(lib, u"A1"_qs), b = titleOf(lib, u"A2"_qs);
    // One set of two titles; A2 and A3 already share theirs, so three copies do not make three
    // entries.
    QCOMPARE(titles::review(lib.conn()).size(), size_t(1));
    // The first number given is the title that stays; the copies of the others move to it and
    // their titles are removed.
    titles::merge(lib.conn(), {a, b});
    QCOMPARE(titleOf(lib, u"A3"_qs), a);
    QCOMPARE(lib.count(u"书目"_qs), 1);
    QVERIFY(titles::review(lib.conn()).empty());
    const qint64 made = titles::split(lib.conn(), u"A3"_qs);
    QCOMPARE(titleOf(lib, u"A3"_qs), made);
    // A2 stays on the merged title although its own publisher is not that of A1: split moves just
    // the copy named.
    QCOMPARE(titleOf(lib, u"A2"_qs), a);
    // Kept apart, the set is offered no more.
    QCOMPARE(titles::review(lib.conn()).size(), size_t(1));
    // The split brought the pair back into the review; keepApart leaves both titles as they are
    // and takes the pair out of it.
    titles::keepApart(lib.conn(), {made, a});
    QVERIFY(titles::review(lib.conn()).empty());
    QCOMPARE(titles::problems(lib.conn()), QStringList());
}

void TestTitles::badIdsWriteNothing()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"一"_qs);
    lib.addBook(u"B1"_qs, u"二"_qs);
    const qint64 a = titleOf(lib, u"A1"_qs), b = titleOf(lib, u"B1"_qs);
    // The links and the title numbers as they stand before any refused call; each refusal is
    // compared with this text.
    const QString before = lib.dump(u"select * from 书目复本 order by 书籍编号"_qs) + lib.dump(u"select 书目编号 from 书目 order by 书目编号"_qs);
    // Passes when f throws a DbError whose text contains said and the tables are unchanged. A
    // failed check returns from this lambda alone, so the calls after it still run.
    auto refused = [&](const std::function<void()>& f, const QString& said) {
        try {
            f();
            QFAIL("went ahead");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(said), qPrintable(e.description()));
        }
        QCOMPARE(lib.dump(u"select * from 书目复本 order by 书籍编号"_qs) + lib.dump(u"select 书目编号 from 书目 order by 书目编号"_qs),
                 before);
    };
    refused([&] { titles::merge(lib.conn(), {a, a}); }, u"出现了两次"_qs);
    // The first two numbers are valid, so the missing third must be noticed before any copy is
    // moved.
    refused([&] { titles::merge(lib.conn(), {a, b, 999}); }, u"书目 999 不存在"_qs);
    refused([&] { titles::merge(lib.conn(), {a}); }, u"至少两个"_qs);
    // A1 is alone on its title, so there is nothing to split it from.
    refused([&] { titles::split(lib.conn(), u"A1"_qs); }, u"唯一的一册"_qs);
    refused([&] { titles::split(lib.conn(), u"NONE"_qs); }, u"不存在"_qs);
}

void TestTitles::checkFindsAndRepairMends()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    // The number doubles as the title, so the five books get five different titles.
    for (const char* no : {"A1", "A2", "A3", "A4", "A5"}) lib.addBook(QString::fromLatin1(no), QString::fromLatin1(no));
    lib.exec(u"delete from 书目复本 where 书籍编号 = 'A1'"_qs);                          // a book without a title
    lib.exec(u"insert into 书目复本 (书籍编号, 书目编号) values ('GONE', ?)"_qs, {titleOf(lib, u"A2"_qs)}); // no book
    lib.exec(u"update 书目复本 set 书目编号 = 9999 where 书籍编号 = 'A3'"_qs);             // no title
    lib.exec(u"update 书目 set 归并键 = 'x' where 书目编号 = ?"_qs, {titleOf(lib, u"A4"_qs)}); // stale key
    // A1's and A3's titles now have no copy.
    const QStringList found = titles::problems(lib.conn());
    // Four entries for the four statements above and one for the two titles left without copies: 4
    // + 1 = 5.
    QCOMPARE(found.size(), 5);
    QVERIFY2(found.join(u'\n').contains(u"1 本图书没有书目（A1）"_qs), qPrintable(found.join(u'\n')));
    if (!TestLibrary::onServer()) {
        const admin::CheckReport r = admin::check(lib.file());
        QVERIFY(r.problems.join(u'\n').contains(u"1 本图书没有书目（A1）"_qs));
    }
    {
        // repair works inside the caller's transaction, so the mending lasts only once tx is
        // committed. The list it returns must not be empty, as there was something to mend.
        Transaction tx(lib.conn());
        QVERIFY(!books::repair(lib.conn()).isEmpty());
        tx.commit();
    }
    QCOMPARE(titles::problems(lib.conn()), QStringList());
    // It matters that both books have a title again, not which number it has.
    QVERIFY(titleOf(lib, u"A1"_qs) > 0 && titleOf(lib, u"A3"_qs) > 0);
}

// Only the books unit writes 书籍信息 (the lending transactions set the
// on-loan flag, which nothing beside the book depends on).
void TestTitles::programRefusesBrokenLinks_data()
{
    QTest::addColumn<QString>("tamper"); // empty: sound
    // For a plain literal, Qt Test's << stores a QString, which is the type the column was
    // declared with.
    QTest::newRow("sound") << "";
    QTest::newRow("a book without its title") << "delete from 书目复本 where 书籍编号 = 'B1'";
    QTest::newRow("a link to a missing title") << "update 书目复本 set 书目编号 = 999 where 书籍编号 = 'B1'";
    // This one statement breaks two things: the link names a book that does not exist, and B1 is
    // left without a title.
    QTest::newRow("a link to a missing book") << "update 书目复本 set 书籍编号 = 'GONE' where 书籍编号 = 'B1'";
}

void TestTitles::programRefusesBrokenLinks()
{
    // The program's open (the file's background check, a server's first
    // wait for it) refuses what check names and repair mends; the tools
    // still open it.
    QFETCH(QString, tamper);
    TestLibrary lib;
    lib.addBook(u"B1"_qs, u"三体"_qs);
    lib.addBook(u"B2"_qs, u"球状闪电"_qs);
    if (!tamper.isEmpty()) lib.exec(tamper);
    Connection program;
    // Deferred lets open return before the full check is done, so the refusal is expected from
    // awaitCheck. The open stands outside the try: a refusal at this point would fail the test.
    program.open(Connection::workingLibraryText(), Connection::FullCheck::Deferred);
    try {
        program.awaitCheck();
        QVERIFY2(tamper.isEmpty(), "opened with broken links");
        QVERIFY(program.isOpen());
    } catch (const FileRefused& e) {
        QVERIFY2(!tamper.isEmpty(), qPrintable(e.description()));
        QCOMPARE(e.reason(), FileRefused::Reason::Damaged);
        QVERIFY2(e.description().contains(u"lendra-admin check --repair"_qs), qPrintable(e.description()));
        // The refusal also closes the connection, so the program cannot go on working with the
        // library.
        QVERIFY(!program.isOpen());
        Connection tool;
        tool.open(Connection::workingLibraryText());
        QVERIFY(!titles::problems(tool).isEmpty());
    }
}

// Searches the program's source text for SQL that writes 书籍信息 outside books.cpp. A write elsewhere
// would change a book without bringing its title link up to date.
void TestTitles::onlyBooksWritesTheBooks()
{
    // Everything before the first "/src/db/" is the root of the source tree. If books.cpp is not
    // found the result is empty, and the next check stops the test instead of letting it search
    // nothing.
    const QString root = QFINDTESTDATA("../src/db/books.cpp").section(u"/src/db/"_qs, 0, 0);
    QVERIFY(!root.isEmpty());
    // The first lookahead passes over longer table names that begin with 书籍信息; the second lets
    // "update 书籍信息 set 是否被借出 =" through, while "update 书籍信息 set 书名 = ?" is reported.
    static const QRegularExpression write(uR"((insert\s+into|delete\s+from|update|truncate)\s+书籍信息(?![\w\x{4e00}-\x{9fff}])(?!\s+set\s+是否被借出\s*=))"_qs,
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString& top : {u"src"_qs, u"tools"_qs}) {
        QDirIterator it(root + u'/' + top, {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(u"/src/db/books.cpp"_qs)) continue;
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            // Cuts off the root and its slash, so an entry reads like "src/db/x.cpp: update 书籍信息".
            for (auto m = write.globalMatch(text); m.hasNext();) found << path.mid(root.size() + 1) + u": "_qs + m.next().captured(0);
        }
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// lendra-admin titles: the list (text and CSV), the review, merge and split,
// and refusals that write nothing.
void TestTitles::command()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"A1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs);
    // The flag 是 alone makes this copy count as lent; there is no loan behind it.
    lib.addBook(u"A2"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学出版社"_qs, u"是"_qs);
    lib.addBook(u"B1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"江苏文艺出版社"_qs);
    books::Extra isbn;
    // The first two values are the ISBN and the call number, as the list below shows them.
    isbn.details = {u"9787536692930"_qs, u"I247"_qs, {}, 0, {}};
    books::add(lib.conn(), bookRow(u"S1"_qs, u"=三体"_qs, u"刘慈欣"_qs, u"重庆出版社"_qs), isbn);
    // The numbers are read now because the connection is closed before the program runs.
    const QString a = QString::number(titleOf(lib, u"A1"_qs)), b = QString::number(titleOf(lib, u"B1"_qs)),
                  s1 = QString::number(titleOf(lib, u"S1"_qs));
    lib.conn().close();
    const QString admin = QStringLiteral(LENDRA_ADMIN_PROGRAM);
    const ProgramRun list = runProgram(admin, {u"titles"_qs}, lib.dir());
    QCOMPARE(list.code, 0);
    QCOMPARE(list.out.trimmed().split(u'\n'),
             QStringList({u"书目编号\t书名\t作者\t出版社\tISBN\t索书号\t册数\t在架\t借出\t注销"_qs,
                          a + u"\t围城\t钱钟书\t人民文学出版社\t\t\t2\t1\t1\t0"_qs,
                          b + u"\t围城\t钱钟书\t江苏文艺出版社\t\t\t1\t1\t0\t0"_qs,
                          s1 + u"\t=三体\t刘慈欣\t重庆出版社\t9787536692930\tI247\t1\t1\t0\t0"_qs}));
    // The check digit is wrong: 7·10 + 5·9 + 3·8 + 6·7 + 6·6 + 9·5 + 2·4 + 9·3 + 3·2 = 303, which
    // leaves 6 on division by 11, so it would have to be 5, not X.
    const ProgramRun csv = runProgram(admin, {u"titles"_qs, u"--isbn"_qs, u"7-5366-9293-X"_qs, u"--csv"_qs, u"t.csv"_qs}, lib.dir());
    QVERIFY2(csv.code == 64 && csv.out.contains(u"校验位"_qs), qPrintable(csv.out));
    // The hyphens are dropped before the search, so this finds the stored 9787536692930.
    const ProgramRun csv2 = runProgram(admin, {u"titles"_qs, u"--isbn"_qs, u"978-7-5366-9293-0"_qs, u"--csv"_qs, u"t.csv"_qs}, lib.dir());
    QCOMPARE(csv2.code, 0);
    QFile f(lib.dir() + u"/t.csv"_qs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding; the
    // comparison below skips its three bytes.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // A title that begins with "=" gets an apostrophe in the CSV, so that a spreadsheet does not
    // take it for a formula. The text list above shows it without one.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)),
             u"书目编号,书名,作者,出版社,ISBN,索书号,册数,在架,借出,注销\r\n"_qs + s1 +
                 u",'=三体,刘慈欣,重庆出版社,9787536692930,I247,1,1,0,0\r\n"_qs);
    const ProgramRun review = runProgram(admin, {u"titles"_qs, u"--review"_qs}, lib.dir());
    // The last column is the ISBN, which neither title has, so the lines end in a tab.
    QCOMPARE(review.out, a + u"\t围城\t钱钟书\t人民文学出版社\t\n"_qs + b + u"\t围城\t钱钟书\t江苏文艺出版社\t\n"_qs);
    const ProgramRun unknown = runProgram(admin, {u"titles"_qs, u"--merge"_qs, a, u"999"_qs}, lib.dir());
    // One unknown number refuses the whole merge, which leaves both titles for the merge that
    // follows.
    QVERIFY2(unknown.code == 2 && unknown.out.contains(u"书目 999 不存在，没有做任何修改"_qs), qPrintable(unknown.out));
    const ProgramRun merged = runProgram(admin, {u"titles"_qs, u"--merge"_qs, a, b}, lib.dir());
    QVERIFY2(merged.code == 0, qPrintable(merged.out));
    const ProgramRun split = runProgram(admin, {u"titles"_qs, u"--split"_qs, u"B1"_qs}, lib.dir());
    QVERIFY2(split.code == 0 && split.out.contains(u"图书 B1 已成为单独的书目"_qs), qPrintable(split.out));
    // Reopened to look at what the separate program runs left in the library.
    lib.conn().open(Connection::workingLibraryText());
    QCOMPARE(titleOf(lib, u"A2"_qs), a.toLongLong());
    QVERIFY(titleOf(lib, u"B1"_qs) != a.toLongLong());
    QCOMPARE(titles::problems(lib.conn()), QStringList());
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_GUILESS_MAIN(TestTitles)
#include "test_titles.moc"
