// Withdrawn books: never lent again, a lent one only withdrawn as lost
// (which ends its loan like a return), undone by removing the row.
#include "lending.h"
#include "testlibrary.h"
#include "withdrawals.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

class TestWithdrawals : public QObject {
    Q_OBJECT
private slots:
    void withdrawnBookIsNotLent();
    void lentBookOnlyAsLost_data();
    void lentBookOnlyAsLost();
    void refusals_data();
    void refusals();
    void command();
    void raceWithALoan_data();
    void raceWithALoan();
};

namespace {
// Fixed rather than today's date, because the expected dumps spell it out as 2027-03-01.
const QDate kDay(2027, 3, 1);

void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"三国演义"_s);
    lib.addBook(u"B2"_s, u"红楼梦"_s);
    lib.addReaderCategory(u"学生"_s, 3, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.conn().setUser(u"lib"_s);
}

// The loans, the flags, the count and the withdrawals: all that a
// withdrawal or a refused loan may touch.
QString state(TestLibrary& lib)
{
    return lib.dump(u"select 书籍编号, 是否被借出 from 书籍信息 order by 书籍编号"_s) + u"\n"_s +
           lib.dump(u"select 读者编号, 已借数量 from 读者信息"_s) + u"\n"_s +
           lib.dump(u"select 书籍编号, 读者编号 from 借阅信息"_s) + u"\n"_s +
           lib.dump(u"select 书籍编号, 注销原因, 注销日期, 经办, 备注 from 图书注销 order by 书籍编号"_s) + u"\n"_s +
           lib.dump(u"select 书籍编号, 归还日期, 归还经办 from 借阅历史"_s);
}
} // namespace

void TestWithdrawals::withdrawnBookIsNotLent()
{
    TestLibrary lib;
    shelf(lib);
    withdrawals::withdraw(lib.conn(), u"B1"_s, u"损坏"_s, u"水泡"_s, kDay);
    const QString before = state(lib);
    QVERIFY(before.contains(u"B1|损坏|2027-03-01|lib|水泡"_s));

    const lending::LendResult r = lending::lend(lib.conn(), u"B1"_s, u"R1"_s, kDay);
    QCOMPARE(r.outcome, lending::LendOutcome::Withdrawn);
    QCOMPARE(lending::refusalText(r), u"该书已注销（损坏），不能借出"_s);
    QCOMPARE(state(lib), before);

    // Another book still goes out; undoing brings B1 back into lending.
    QCOMPARE(lending::lend(lib.conn(), u"B2"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
    withdrawals::undo(lib.conn(), u"B1"_s);
    QCOMPARE(lib.count(u"图书注销"_s), 0);
    QCOMPARE(lending::lend(lib.conn(), u"B1"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
}

void TestWithdrawals::lentBookOnlyAsLost_data()
{
    QTest::addColumn<QString>("reason");
    QTest::newRow("遗失") << u"遗失"_s;
    QTest::newRow("损坏") << u"损坏"_s;
    QTest::newRow("剔除") << u"剔除"_s;
}

void TestWithdrawals::lentBookOnlyAsLost()
{
    QFETCH(QString, reason);
    TestLibrary lib;
    shelf(lib);
    QCOMPARE(lending::lend(lib.conn(), u"B1"_s, u"R1"_s, QDate(2027, 2, 1)).outcome, lending::LendOutcome::Lent);
    const QString before = state(lib);
    if (reason != withdrawals::kLost) {
        try {
            withdrawals::withdraw(lib.conn(), u"B1"_s, reason, {}, kDay);
            QFAIL("a lent book was withdrawn as something else than lost");
        } catch (const DbError& e) {
            QVERIFY2(e.description().contains(u"只能按“遗失”注销"_s), qPrintable(e.description()));
        }
        QCOMPARE(state(lib), before);
        return;
    }
    const withdrawals::Result r = withdrawals::withdraw(lib.conn(), u"B1"_s, reason, {}, kDay);
    QVERIFY(r.ended);
    QCOMPARE(r.ended->loan.readerNo, u"R1"_s);
    // Loan gone, flag and count back, the withdrawal, and one history row
    // that says the loan ended in a loss.
    QCOMPARE(state(lib), u"B1|否\nB2|否\nR1|0\n\nB1|遗失|2027-03-01|lib|\nB1|2027-03-01|遗失：lib"_s);
}

void TestWithdrawals::refusals_data()
{
    QTest::addColumn<QString>("bookNo");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown reason") << u"B1"_s << u"丢了"_s << QString() << u"注销原因“丢了”无效"_s;
    QTest::newRow("no such book") << u"B9"_s << u"剔除"_s << QString() << u"没有图书编号为“B9”的图书"_s;
    QTest::newRow("twice") << u"B2"_s << u"剔除"_s << QString() << u"《红楼梦》已注销（损坏）"_s;
    QTest::newRow("control in note") << u"B1"_s << u"剔除"_s << u"a\u001bb"_s << u"备注"_s;
}

void TestWithdrawals::refusals()
{
    QFETCH(QString, bookNo);
    QFETCH(QString, reason);
    QFETCH(QString, note);
    QFETCH(QString, says);
    TestLibrary lib;
    shelf(lib);
    withdrawals::withdraw(lib.conn(), u"B2"_s, u"损坏"_s, {}, kDay);
    const QString before = state(lib);
    try {
        withdrawals::withdraw(lib.conn(), bookNo, reason, note, kDay);
        QFAIL("not refused");
    } catch (const DbError& e) {
        QVERIFY2(e.description().contains(says), qPrintable(e.description()));
    }
    QCOMPARE(state(lib), before);
}

void TestWithdrawals::command()
{
    TestLibrary lib;
    shelf(lib);
    lib.conn().close();
    const QString admin = QStringLiteral(LENDRA_ADMIN_PROGRAM);
    ProgramRun r = runProgram(admin, {u"withdraw"_s, u"B1"_s, u"--reason"_s, u"剔除"_s, u"--note"_s, u"旧"_s},
                              lib.dir());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"已注销《三国演义》（剔除）"_s), qPrintable(r.out));
    r = runProgram(admin, {u"withdraw"_s, u"B1"_s, u"--reason"_s, u"剔除"_s}, lib.dir());
    QVERIFY(r.code != 0);
    QVERIFY2(r.out.contains(u"已注销（剔除）"_s), qPrintable(r.out));
    QCOMPARE(runProgram(admin, {u"withdraw"_s, u"B1"_s}, lib.dir()).code, 64);
    r = runProgram(admin, {u"withdraw"_s, u"--undo"_s, u"B1"_s}, lib.dir());
    QCOMPARE(r.code, 0);
    QVERIFY(runProgram(admin, {u"withdraw"_s, u"--undo"_s, u"B1"_s}, lib.dir()).code != 0);
    lib.conn().open(Connection::workingLibraryText());
    QCOMPARE(lib.count(u"图书注销"_s), 0);
}

void TestWithdrawals::raceWithALoan_data()
{
    QTest::addColumn<bool>("loanFirst");
    QTest::newRow("withdrawing a book being lent") << true;
    QTest::newRow("lending a book being withdrawn") << false;
}

// Two desks at once on a server: one session holds its half-done loan (or
// withdrawal) of B1 open while the other tries the other one. The second
// waits for the book's row, and once the first commits it must see it and
// refuse: a check made before the lock would pass, and the book would be
// both lent and withdrawn.
void TestWithdrawals::raceWithALoan()
{
    if (!TestLibrary::onServer()) QSKIP("the file lets one writer in at a time: no race there");
    QFETCH(bool, loanFirst);
    TestLibrary lib;
    shelf(lib);
    const QString text = Connection::workingLibraryText();
    std::atomic<int> stage{0};
    QString otherError;
    std::thread other([&] {
        try {
            Connection desk, look;
            desk.open(text);
            look.open(text);
            desk.setUser(u"other"_s);
            Transaction tx(desk);
            if (loanFirst) {
                // What a loan writes before it commits: the flag, then the loan.
                desk.exec(u"update 书籍信息 set 是否被借出 = '是' where 书籍编号 = 'B1'"_s);
                desk.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) "
                          "values ('R1', '张三', 'B1', '三国演义', '2027-03-01', '2027-03-29')"_s);
                desk.exec(u"update 读者信息 set 已借数量 = 已借数量 + 1 where 读者编号 = 'R1'"_s);
            } else {
                withdrawals::withdrawIn(desk, u"B1"_s, u"损坏"_s, {}, kDay);
            }
            stage = 1;
            // Committed once the other desk waits for a row this one holds.
            for (int waited = 0; waited < 2000; ++waited) {
                if (look.scalar(u"select count(*) from pg_catalog.pg_stat_activity "
                                "where datname = pg_catalog.current_database() and wait_event_type = 'Lock'"_s)
                        .toLongLong() > 0) {
                    stage = 2;
                    break;
                }
                QThread::msleep(5);
            }
            tx.commit();
        } catch (const DbError& e) {
            otherError = e.description();
        }
    });
    while (stage == 0 && otherError.isEmpty()) QThread::msleep(5);
    QString refused;
    try {
        if (loanFirst) {
            withdrawals::withdraw(lib.conn(), u"B1"_s, u"剔除"_s, {}, kDay);
        } else {
            const lending::LendResult r = lending::lend(lib.conn(), u"B1"_s, u"R1"_s, kDay);
            if (r.outcome != lending::LendOutcome::Lent) refused = lending::refusalText(r);
        }
    } catch (const DbError& e) {
        refused = e.description();
    }
    other.join();
    QVERIFY2(otherError.isEmpty(), qPrintable(otherError));
    QCOMPARE(stage.load(), 2); // the second desk did wait for the first
    QCOMPARE(refused, loanFirst ? u"《三国演义》刚被借出，请重新注销"_s : u"该书已注销（损坏），不能借出"_s);
    QCOMPARE(lib.count(u"借阅信息"_s), loanFirst ? 1 : 0);
    QCOMPARE(lib.count(u"图书注销"_s), loanFirst ? 0 : 1);
}

QTEST_MAIN(TestWithdrawals)
#include "test_withdrawals.moc"
