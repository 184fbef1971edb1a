// lendra-admin demo and check: demo data kept in step, and what check reports.
#include "admin.h"
#include "lending.h"
#include "testlibrary.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The file is checked the way lendra-admin opens it; a server on the open connection.
admin::CheckReport checked(TestLibrary& lib)
{
    return lib.onServer() ? admin::check(lib.conn()) : admin::check(lib.file());
}
// Reader R1 holds B1 as loan 5 (in step); B2 is on the shelf.
void withOneLoan(TestLibrary& lib)
{
    // R1, B1 and loan 5 have to agree with one another: a reader's count of 1, a book flagged 是
    // and one loan row that joins them. A change to any of these values makes the library out of
    // step before a test has touched it.
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReader(u"R1"_s, u"张"_s, u"学生"_s, 1);
    lib.addBook(u"B1"_s, u"一"_s, u"文学"_s, u"a"_s, u"p"_s, u"是"_s);
    lib.addBook(u"B2"_s, u"二"_s);
    // The row is inserted directly and not through lending::lend, so the tests can rely on the
    // number 5, both in the findings they expect and in the return of that loan.
    lib.exec(u"insert into 借阅信息 values (5, 'R1', '张', 'B1', '一', '2020-01-01', '2020-01-15')"_s);
}
} // namespace

// The tests share no state: each run builds its own TestLibrary, so what one data row breaks never
// reaches the next. The two data-driven tests first require a clean report on withOneLoan and only
// then break something, which ties the finding to that break.
class TestAdminCheck : public QObject {
    Q_OBJECT
private slots:
    void demoIsInStep();
    void checkFindsWhatIsOutOfStep_data();
    void checkFindsWhatIsOutOfStep();
    void checkFindsTheLoanNumbering_data();
    void checkFindsTheLoanNumbering();
    void nextLoanAboveTheHistory();
};

void TestAdminCheck::demoIsInStep()
{
    TestLibrary lib;
    // The date is fixed so that the due date below can be written out: 2026-03-02 plus 28 days is
    // 2026-03-30.
    admin::fillDemo(lib.conn(), QDate(2026, 3, 2));
    QCOMPARE(lib.count(u"图书类别"_s), 3);
    QCOMPARE(lib.count(u"书籍信息"_s), 30);
    QCOMPARE(lib.count(u"读者类别"_s), 3);
    // One demo category may borrow nothing. A quota of 0 is the lowest value in the range check
    // accepts, so the demo still has to pass with it.
    QCOMPARE(lib.count(u"读者类别"_s, u"借书数量 = 0"_s), 1);
    QCOMPARE(lib.count(u"读者信息"_s), 10);
    QVERIFY(lib.count(u"借阅信息"_s) >= 3);
    // A teacher's loan is due 4 weeks later.
    QCOMPARE(lib.dump(u"select 借书日期, 应还日期 from 借阅信息 where 读者编号 = 'T001' limit 1"_s),
             u"2026-03-02|2026-03-30"_s);
    const admin::CheckReport r = checked(lib);
    QVERIFY2(r.ok(), qPrintable(r.problems.join(u'\n')));
    // A second fill is refused; nothing doubles.
    QVERIFY_THROWS_EXCEPTION(DbError, admin::fillDemo(lib.conn()));
    QCOMPARE(lib.count(u"书籍信息"_s), 30);
}

void TestAdminCheck::checkFindsWhatIsOutOfStep_data()
{
    QTest::addColumn<QString>("breakIt");
    QTest::addColumn<QString>("finding");
    // For rows that upset the agreement between tables, the finding is only the number of the book
    // or reader the report must name. The range rows at the end compare the wording too.
    QTest::newRow("flag without loan") << u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B2'"_s << u"B2"_s;
    QTest::newRow("loan without flag") << u"update 书籍信息 set 是否被借出 = '否' where 书籍编号 = 'B1'"_s << u"B1"_s;
    QTest::newRow("count off") << u"update 读者信息 set 已借数量 = 2"_s << u"R1"_s;
    QTest::newRow("book gone") << u"delete from 书籍信息 where 书籍编号 = 'B1'"_s << u"B1"_s;
    QTest::newRow("reader gone") << u"delete from 读者信息"_s << u"R1"_s;
    // -30000 still fits in 16 bits, so the insert goes through and it is left to check to report
    // the value. Loan 5 exists, so the row is not an orphan.
    QTest::newRow("renewals below 0") << u"insert into 在借信息 values (5, 'a', -30000)"_s
                                      << u"在借信息“5”的续借次数是 -30000，不在 0 到 32767 之间"_s;
    QTest::newRow("quota below 0") << u"update 读者类别 set 借书数量 = -1"_s
                                   << u"读者类别“学生”的借书数量是 -1，不在 0 到 32767 之间"_s;
}

void TestAdminCheck::checkFindsWhatIsOutOfStep()
{
    QFETCH(QString, breakIt);
    QFETCH(QString, finding);
    TestLibrary lib;
    withOneLoan(lib);
    QVERIFY(checked(lib).ok());
    lib.exec(breakIt);
    // A fingerprint of the library's content. With a file every byte counts, so a write to any
    // table shows; a server has no file to read, so the dumps of the three tables the loans touch
    // are compared.
    auto hash = [&] {
        if (lib.onServer())
            return (lib.dump(u"select * from 读者信息"_s) + u"/"_s + lib.dump(u"select * from 书籍信息"_s) + u"/"_s +
                    lib.dump(u"select * from 借阅信息"_s))
                .toUtf8();
        QFile f(lib.file());
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    // Taken after the break, so the comparison at the end covers the check alone.
    const QByteArray before = hash();
    const admin::CheckReport r = checked(lib);
    QVERIFY(!r.ok());
    // Integrity is reported apart from the problems: the storage is sound here although the rows
    // contradict each other, and ok() is false all the same.
    QCOMPARE(r.integrity, u"ok"_s);
    QVERIFY2(r.problems.join(u'\n').contains(finding), qPrintable(r.problems.join(u'\n')));
    QCOMPARE(hash(), before); // check changes nothing
}

void TestAdminCheck::checkFindsTheLoanNumbering_data()
{
    QTest::addColumn<qint64>("last"); // where the numbering is put
    QTest::addColumn<QString>("finding");
    QTest::addColumn<bool>("lendRefused");
    QTest::newRow("at the highest number") << std::numeric_limits<qint64>::max() << u"已用到最大值"_s << true;
    // The numbering holds the last number used, so max - 10 leaves exactly 10 to give out. Lending
    // still works at this point, and the report is only an early notice.
    QTest::newRow("little room left") << std::numeric_limits<qint64>::max() - 10 << u"只剩 10 个编号"_s << false;
    // Loan 5 is in the table while the numbering claims that 1 was the last number used.
    QTest::newRow("behind the highest loan") << qint64(1) << u"小于已有的借阅编号 5"_s << false;
}

void TestAdminCheck::checkFindsTheLoanNumbering()
{
    QFETCH(qint64, last);
    QFETCH(QString, finding);
    QFETCH(bool, lendRefused);
    TestLibrary lib;
    withOneLoan(lib);
    QVERIFY(checked(lib).ok());
    // Both branches store the last number given out, not the next one, so the same value of last
    // means the same thing on a server and in a file.
    if (lib.onServer())
        lib.exec(u"select setval(pg_get_serial_sequence('借阅信息', '借阅编号')::regclass, ?::bigint)"_s, {last});
    else
        lib.exec(u"update sqlite_sequence set seq = ? where name = '借阅信息'"_s, {last});
    const admin::CheckReport r = checked(lib);
    QVERIFY2(r.problems.join(u'\n').contains(finding), qPrintable(r.problems.join(u'\n')));
    if (!lendRefused) return;
    // The loan that finds no number left says so, not "disk full".
    try {
        lending::lend(lib.conn(), u"B2"_s, u"R1"_s, QDate(2026, 1, 5));
        QFAIL("a loan was numbered past the highest number");
    } catch (const DbError& e) {
        QCOMPARE(e.description(), DbError::loanNumbersExhausted());
    }
    // The failed lend leaves no half-made loan: loan 5 is still the only one, and B2 is still
    // marked as on the shelf.
    QCOMPARE(lib.count(u"借阅信息"_s), 1);
    QCOMPARE(lib.dump(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B2'"_s), u"否"_s);
}

void TestAdminCheck::nextLoanAboveTheHistory()
{
    // Every loan returned and the counter lost: the numbers the history
    // holds are in use all the same.
    TestLibrary lib;
    withOneLoan(lib);
    for (int no : {1, 2})
        lib.exec(u"insert into 借阅历史 values (?, 'R1', '张', 'B2', '二', '2019-01-01', '2019-01-15', '2019-01-10', 0, 'a', 'b')"_s,
                 {no});
    // The return moves loan 5 into the history, which then holds 1, 2 and 5 while the table of
    // open loans is empty.
    lending::returnLoan(lib.conn(), 5, QDate(2020, 1, 10));
    // With no open loan left, the counter alone would hand out 1 in a file or 2 on a server, and
    // the history already holds both.
    if (lib.onServer())
        lib.exec(u"select setval(pg_get_serial_sequence('借阅信息', '借阅编号')::regclass, 1)"_s);
    else
        lib.exec(u"delete from sqlite_sequence where name = '借阅信息'"_s);
    const admin::CheckReport r = checked(lib);
    QVERIFY2(r.problems.join(u'\n').contains(u"小于借阅历史中已有的借阅编号 5"_s), qPrintable(r.problems.join(u'\n')));

    const lending::LendResult lent = lending::lend(lib.conn(), u"B2"_s, u"R1"_s, QDate(2026, 1, 5));
    QCOMPARE(lent.outcome, lending::LendOutcome::Lent);
    // The highest number in the history is 5, so the new loan takes 6 whatever the counter says.
    QCOMPARE(lent.loanNo, 6);
    QCOMPARE(lib.dump(u"select 借阅编号 from 在借信息"_s), u"6"_s);
    lending::returnLoan(lib.conn(), lent.loanNo, QDate(2026, 1, 6));
    QCOMPARE(lib.dump(u"select 借阅编号 from 借阅历史 order by 1"_s), u"1\n2\n5\n6"_s);
    // The file's counter follows the number taken; a server's sequence
    // is the owner's to move, and check still names it.
    if (!lib.onServer()) QVERIFY2(checked(lib).ok(), qPrintable(checked(lib).problems.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestAdminCheck)
#include "test_admin_check.moc"
