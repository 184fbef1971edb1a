// The search terms behind the counter's contains-search: the same hits in
// the same order as a full LIKE scan, and the terms in step after every
// write of a book.
#include "admin.h"
#include "connection.h"
#include "exchange.h"
#include "marcfixture.h"
#include "marcimport.h"
#include "recordset.h"
#include "repair.h"
#include "search.h"
#include "searchterms.h"
#include "testlibrary.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <sqlite3.h>

class TestSearchTerms : public QObject {
    Q_OBJECT
private slots:
    void sameHitsAsAFullScan();
    void keptInStepByEveryWrite();
    void checkFindsAndRepairMends_data();
    void checkFindsAndRepairMends();
    void indexTablesReadOnly_data();
    void indexTablesReadOnly();
    void bytesBoundAsTheirText_data();
    void bytesBoundAsTheirText();
};

namespace {
// What the search gave before it had terms: every book read, the pattern
// on the three columns, in number order.
QStringList fullScan(Connection& c, const QString& text, int limit)
{
    const QString sql = u"select 书籍编号 from 书籍信息 where "_qs + c.contains(u"书名"_qs, u"?1"_qs) + u" or "_qs +
                        c.contains(u"作者"_qs, u"?1"_qs) + u" or "_qs + c.contains(u"书籍编号"_qs, u"?1"_qs) +
                        u" order by 书籍编号 limit ?2"_qs;
    Statement st(c, sql, {search::containsPattern(text.trimmed()), limit});
    QStringList out;
    while (st.step()) out << st.value(0).toString();
    return out;
}

QStringList hits(Connection& c, const QString& text, int limit = 50)
{
    QStringList out;
    for (const search::BookHit& h : search::booksContaining(c, text, limit)) out << h.no;
    return out;
}

void expectInStep(Connection& c)
{
    const searchterms::Drift d = searchterms::compare(c);
    QVERIFY2(d.none(), qPrintable(u"missing %1, extra %2"_qs.arg(d.missing).arg(d.extra)));
}
} // namespace

// Texts drawn from a small alphabet, so that short queries hit many books
// and longer ones few: Chinese, Latin of both cases, digits, the pattern's
// own characters, letters with a case beyond Latin, a character outside
// the BMP. More books than the search reads from the index before it
// turns to a scan bounded by the hits it read, so that common texts take
// that way too.
void TestSearchTerms::sameHitsAsAFullScan()
{
    TestLibrary lib;
    QRandomGenerator rng(20261225);
    const QList<QString> alphabet = {u"山"_qs, u"水"_qs, u"风"_qs, u"云"_qs, u"书"_qs, u"的"_qs, u"a"_qs, u"A"_qs,
                                     u"b"_qs, u"B"_qs, u"q"_qs, u"T"_qs, u"1"_qs, u"0"_qs, u"%"_qs, u"_"_qs,
                                     u"\\"_qs, u" "_qs, u"'"_qs, u"é"_qs, u"É"_qs, u"Ω"_qs, u"ω"_qs, u"𠀀"_qs};
    auto text = [&](int minLen, int maxLen) {
        QString s;
        const int n = minLen + int(rng.bounded(maxLen - minLen + 1));
        for (int i = 0; i < n; ++i) s += alphabet[int(rng.bounded(alphabet.size()))];
        return s;
    };
    QStringList titles;
    {
        Transaction tx(lib.conn());
        for (int i = 0; i < 3000; ++i) {
            const QString title = text(1, 12);
            titles << title;
            // Numbers out of insertion order, so that order by number is not the order of the rows.
            lib.addBook(u"N%1%2"_qs.arg(rng.bounded(10)).arg(i, 4, 10, QChar(u'0')), title, u"文学"_qs, text(0, 4));
        }
        tx.commit();
    }
    expectInStep(lib.conn());
    // All of them written at once, as an import and the repair write them.
    searchterms::rebuild(lib.conn());
    expectInStep(lib.conn());
    QStringList queries = {u"%"_qs, u"_"_qs, u"\\"_qs, u"a_"_qs, u"%1"_qs, u"é"_qs, u"É"_qs, u"Ωa"_qs, u"𠀀"_qs,
                           u"𠀀山"_qs, u"n1"_qs, u"N1"_qs, u"  山  "_qs, u"无此书"_qs, u"山水风云书的"_qs,
                           // Repeated characters and digits (a phrase of equal pairs) and Latin pieces of numbers.
                           u"00"_qs, u"000"_qs, u"0000"_qs, u"00000"_qs, u"n000"_qs, u"N00"_qs, u"11"_qs,
                           u"111"_qs, u"aa"_qs, u"aaa"_qs, u"AaA"_qs, u"山山"_qs, u"山山山"_qs, u"b0"_qs,
                           u"a_a"_qs, u"1%1"_qs, u"\"\""_qs};
    for (int i = 0; i < 300; ++i) {
        // A piece of a stored title (1 to 5 characters, the case of its Latin letters changed now and then)…
        const QString& t = titles[int(rng.bounded(titles.size()))];
        const int len = 1 + int(rng.bounded(5));
        QString q = t.mid(int(rng.bounded(std::max<qsizetype>(1, t.size() - len + 1))), len);
        if (rng.bounded(2)) q = q.toUpper();
        queries << q;
        // …or any text at all.
        queries << text(1, 3);
    }
    for (const QString& q : std::as_const(queries)) {
        if (q.trimmed().isEmpty()) continue;
        QCOMPARE(hits(lib.conn(), q, 100000), fullScan(lib.conn(), q, 100000));
        QCOMPARE(hits(lib.conn(), q), fullScan(lib.conn(), q, 50));
    }
}

// Each way a book is written, in its own transaction, and the terms after it.
void TestSearchTerms::keptInStepByEveryWrite()
{
    TestLibrary lib;
    Connection& c = lib.conn();
    lib.addBookCategory(u"文学"_qs, u"01"_qs);

    // Added, changed (title, author and number) and deleted through a result set.
    {
        Recordset rs(c);
        rs.open(u"select * from 书籍信息"_qs);
        rs.addNew();
        const QStringList row = {u"G1"_qs, u"围城"_qs, u"文学"_qs, u"钱钟书"_qs, u"人民文学"_qs,
                                 u"1991-01-01"_qs, u"2020-01-01"_qs, u"否"_qs};
        for (int i = 0; i < row.size(); ++i) rs.setValue(i, row[i]);
        rs.update();
    }
    expectInStep(c);
    QCOMPARE(hits(c, u"围"_qs), QStringList{u"G1"_qs});
    {
        Recordset rs(c);
        rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {u"G1"_qs});
        rs.setValue(0, u"G2"_qs);
        rs.setValue(1, u"Fortress Besieged"_qs);
        rs.setValue(3, u"杨绛"_qs);
        rs.update();
    }
    expectInStep(c);
    QCOMPARE(hits(c, u"围"_qs), QStringList{});
    QCOMPARE(hits(c, u"g1"_qs), QStringList{});
    QCOMPARE(hits(c, u"besieged"_qs), QStringList{u"G2"_qs});
    QCOMPARE(hits(c, u"杨"_qs), QStringList{u"G2"_qs});
    {
        Recordset rs(c);
        rs.open(u"select * from 书籍信息 where 书籍编号 = ?"_qs, {u"G2"_qs});
        rs.deleteRow();
    }
    expectInStep(c);

    // A CSV import.
    const QByteArray csv = "书籍编号,书名,类别,作者,出版社,出版日期,登记日期,是否被借出\r\n"
                           "C1,长恨歌,文学,王安忆,作家,1996-01-01,2020-01-01,否\r\n"
                           "C2,Lost Souls,文学,Poppy Z,Dell,1992-01-01,2020-01-01,否\r\n";
    QVERIFY(exchange::write(c, exchange::prepare(c, u"书籍信息"_qs, csv)));
    expectInStep(c);
    QCOMPARE(hits(c, u"恨歌"_qs), QStringList{u"C1"_qs});
    QCOMPARE(hits(c, u"LOST"_qs), QStringList{u"C2"_qs});

    // A MARC import.
    marcimport::Options o;
    o.category = u"文学"_qs;
    o.prefix = u"M"_qs;
    marcimport::write(c, marcimport::prepare(c, marcfixture::marcXml({u"001 m1\n200 1 $a红楼梦$f曹雪芹著\n210   $d2005\n"_qs}), o));
    expectInStep(c);
    QCOMPARE(hits(c, u"红楼"_qs), QStringList{u"M000001"_qs});
}

// What another program may leave behind: check names it, the repair makes
// the terms again, in its transaction.
void TestSearchTerms::checkFindsAndRepairMends_data()
{
    QTest::addColumn<QString>("harm");
    // The index's tables are read-only to SQL: only the index itself is written.
    QTest::addColumn<bool>("damage");
    QTest::newRow("a book's row missing")
        << u"delete from 图书检索 where rowid = (select rowid from 书籍信息 where 书籍编号 = 'B1')"_qs << false;
    QTest::newRow("a row of no book") << u"insert into 图书检索 (rowid, 书名, 作者, 书籍编号) values (99, '楼', '', 'X9')"_qs
                                      << false;
    QTest::newRow("a book written past it") << u"update 书籍信息 set 书名 = '西厢记' where 书籍编号 = 'B1'"_qs << false;
    QTest::newRow("the index's text changed") << u"update 图书检索 set 作者 = '曹雪芹' where rowid = 1"_qs << false;
    // As many rows as there should be: only which book has them is wrong
    // (as when another tool copies the books and numbers their rows anew).
    QTest::newRow("books renumbered") << u"update 书籍信息 set rowid = rowid + 10"_qs << false;
    // What only a connection without our defences can do to FTS5's own tables.
    QTest::newRow("postings without their text") << u"delete from 图书检索_content where id = 1"_qs << true;
    QTest::newRow("postings emptied") << u"delete from 图书检索_data where id > 10"_qs << true;
}

void TestSearchTerms::checkFindsAndRepairMends()
{
    QFETCH(QString, harm);
    QFETCH(bool, damage);
    if (TestLibrary::onServer()) QSKIP("the server keeps its index itself");
    TestLibrary lib;
    lib.addBook(u"B1"_qs, u"红楼梦"_qs);
    lib.addBook(u"B2"_qs, u"高楼"_qs);
    QVERIFY(admin::check(lib.conn()).ok());
    if (damage) {
        sqlite3* raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(lib.file()).constData(), &raw), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw, harm.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    } else {
        lib.exec(harm);
    }
    const admin::CheckReport r = admin::check(lib.conn());
    QVERIFY(!r.ok());
    const QString expected = damage ? u"图书检索词的索引已损坏"_qs : u"图书检索词与书籍信息不符"_qs;
    QVERIFY2(r.problems.join(u'\n').contains(expected), qPrintable(r.problems.join(u'\n')));
    const QStringList changes = admin::repairCounts(lib.conn());
    QVERIFY2(changes.join(u'\n').contains(u"图书检索词"_qs), qPrintable(changes.join(u'\n')));
    QVERIFY(admin::check(lib.conn()).ok());
    QCOMPARE(hits(lib.conn(), u"楼"_qs), fullScan(lib.conn(), u"楼"_qs, 50));
}

// The index's own tables take no SQL of anyone's, and the index's own
// consistency check runs with check.
void TestSearchTerms::indexTablesReadOnly_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("postings emptied") << u"delete from 图书检索_data"_qs;
    QTest::newRow("a posting changed") << u"update 图书检索_data set block = x'00' where id > 10"_qs;
    QTest::newRow("its index") << u"delete from 图书检索_idx"_qs;
    QTest::newRow("its settings") << u"insert into 图书检索_config values ('version', 4)"_qs;
    QTest::newRow("dropped") << u"drop table 图书检索_data"_qs;
}

void TestSearchTerms::indexTablesReadOnly()
{
    QFETCH(QString, sql);
    if (TestLibrary::onServer()) QSKIP("a server's index has no tables");
    TestLibrary lib;
    lib.addBook(u"B1"_qs, u"红楼梦"_qs);
    QVERIFY_THROWS_EXCEPTION(DbError, lib.exec(sql));
    QVERIFY(searchterms::damage(lib.conn()).isEmpty());
    QVERIFY(admin::check(lib.conn()).ok());
    QCOMPARE(hits(lib.conn(), u"楼梦"_qs), QStringList{u"B1"_qs});
}

// The terms are handed to the engine as UTF-8 bytes: stored as the text
// they spell, and bytes that are no UTF-8 as before, through a QString.
void TestSearchTerms::bytesBoundAsTheirText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("Chinese") << QByteArray("红楼");
    QTest::newRow("outside the BMP") << QByteArray("\xf0\xa0\x80\x80" "a");
    QTest::newRow("no UTF-8") << QByteArray("a\xff\xc3");
    QTest::newRow("empty") << QByteArray("");
}

void TestSearchTerms::bytesBoundAsTheirText()
{
    QFETCH(QByteArray, bytes);
    TestLibrary lib;
    lib.exec(u"insert into 系统设置 (名称, 值) values ('x', ?)"_qs, {bytes});
    QCOMPARE(lib.conn().scalar(u"select 值 from 系统设置 where 名称 = 'x'"_qs).toString(), QString::fromUtf8(bytes));
}

QTEST_MAIN(TestSearchTerms)
#include "test_searchterms.moc"
