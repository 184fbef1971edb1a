// The defences no other test reaches: an import is one transaction (cancelled
// or failing at row k leaves the table as it was), a text with a second
// statement is refused, a trigger planted in the file after it was checked
// never fires, and on a server a deadlocked loan runs again.
#include "connection.h"
#include "exchange.h"
#include "lending.h"
#include "testlibrary.h"

#include <QDate>
#include <QTest>
#include <QThread>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {
// A CSV of `n` books B1…Bn in the table's column order.
QByteArray booksCsv(int n)
{
    QByteArray csv = "书籍编号,书名,类别,作者,出版社,出版日期,登记日期,是否被借出\n";
    for (int i = 1; i <= n; ++i)
        csv += "B" + QByteArray::number(i) + ",书" + QByteArray::number(i) + ",文学,作者,出版社,2020-01-01,2020-01-02,否\n";
    return csv;
}
} // namespace

class TestDefences : public QObject {
    Q_OBJECT
private slots:
    void importIsOneTransaction_data();
    void importIsOneTransaction();
    void secondStatementRefused();
    void triggerPlantedAfterTheCheckNeverFires();
    void deadlockedLoanRunsAgain();
};

void TestDefences::importIsOneTransaction_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled at row 7") << true;
    QTest::newRow("failing at row 7") << false;
}

void TestDefences::importIsOneTransaction()
{
    QFETCH(bool, cancel);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"X1"_qs, u"原有"_qs);
    const exchange::Plan plan = exchange::prepare(lib.conn(), u"书籍信息"_qs, booksCsv(20));
    QVERIFY(plan.ok());
    // Another desk stores row 7's number between the check and the write.
    if (!cancel) lib.addBook(u"B7"_qs, u"另一台借还台"_qs);
    const QString before = lib.dump(u"select 书籍编号, 书名 from 书籍信息 order by 书籍编号"_qs);
    int calls = 0;
    try {
        const bool written =
            exchange::write(lib.conn(), plan, [&](qint64 done, qint64) { return ++calls, !(cancel && done == 7); });
        QVERIFY(cancel);
        QVERIFY(!written);
    } catch (const DbError& e) {
        QVERIFY2(!cancel, qPrintable(e.description()));
        QVERIFY2(e.description().contains(u"书籍编号"_qs), qPrintable(e.description()));
    }
    QCOMPARE(lib.dump(u"select 书籍编号, 书名 from 书籍信息 order by 书籍编号"_qs), before);
    QVERIFY(!lib.conn().inTransaction());
    // The library takes writes again at once.
    lib.addBook(u"Y1"_qs, u"之后"_qs);
}

void TestDefences::secondStatementRefused()
{
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    try {
        lib.exec(u"insert into 图书类别 values ('诗歌', '02'); delete from 图书类别"_qs);
        QFAIL("a second statement was taken");
    } catch (const DbError&) {
    }
    QCOMPARE(lib.dump(u"select 类别名称 from 图书类别"_qs), u"文学"_qs);
}

void TestDefences::triggerPlantedAfterTheCheckNeverFires()
{
    if (TestLibrary::onServer()) QSKIP("a file's own triggers; the server's are refused by its schema check");
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"B1"_qs, u"红楼梦"_qs);
    QCOMPARE(lib.count(u"书籍信息"_qs), 1); // the connection has read the schema
    // Another program adds a trigger to the file while the program has it open.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(lib.file()).constData(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other,
                          "create trigger wipe after insert on 图书类别 begin delete from 书籍信息; "
                          "update 读者类别 set 借书数量 = 0; end",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(other);
    lib.addBookCategory(u"诗歌"_qs, u"02"_qs);
    QCOMPARE(lib.count(u"图书类别"_qs), 2);
    QCOMPARE(lib.dump(u"select 书籍编号 from 书籍信息"_qs), u"B1"_qs);
}

void TestDefences::deadlockedLoanRunsAgain()
{
    if (!TestLibrary::onServer()) QSKIP("the file lets one writer in at a time: no deadlock there");
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"B1"_qs, u"红楼梦"_qs);
    lib.addReaderCategory(u"学生"_qs, 5, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    const QString text = Connection::workingLibraryText();
    // Another session holds the book and, once the loan holds the reader
    // and waits for the book, asks for the reader: a deadlock, which the
    // server breaks by failing the loan. A session looks for a deadlock
    // once, deadlock_timeout after it began to wait; so that the loan is the
    // one to find it however slowly the other session asks, the loan looks
    // late and the other never does.
    lib.exec(u"set deadlock_timeout = '3s'"_qs);
    std::atomic<int> stage{0};
    QString otherError;
    std::thread other([&] {
        try {
            Connection a, look;
            a.open(text);
            look.open(text);
            a.exec(u"set deadlock_timeout = '60s'"_qs);
            Transaction tx(a);
            a.exec(u"select 1 from 书籍信息 where 书籍编号 = 'B1' for update"_qs);
            stage = 1;
            while (look.scalar(u"select count(*) from pg_catalog.pg_stat_activity "
                               "where datname = pg_catalog.current_database() and wait_event_type = 'Lock'"_qs)
                       .toLongLong() == 0)
                QThread::msleep(5);
            a.exec(u"select 1 from 读者信息 where 读者编号 = 'R1' for update"_qs);
            stage = 2;
            QThread::msleep(100);
            tx.commit();
        } catch (const DbError& e) {
            otherError = e.description();
        }
        stage = 3;
    });
    while (stage == 0) QThread::msleep(5);
    lending::LendResult r;
    QString error;
    try {
        r = lending::lend(lib.conn(), u"B1"_qs, u"R1"_qs, QDate(2024, 3, 1));
    } catch (const DbError& e) {
        error = e.description();
    }
    other.join();
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(r.outcome, lending::LendOutcome::Lent);
    QCOMPARE(lib.count(u"借阅信息"_qs), 1);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息 where 读者编号 = 'R1'"_qs).toInt(), 1);
}

QTEST_MAIN(TestDefences)
#include "test_defences.moc"
