// Holds: placing and its refusals, the copy kept at a return for the first
// in the queue, the kept copy at the loan, cancelling, expiry, and what
// follows a reader deleted or a title merged.
#include "holds.h"
#include "lending.h"
#include "recordset.h"
#include "settings.h"
#include "testlibrary.h"
#include "titles.h"
#include "withdrawals.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestHolds : public QObject {
    Q_OBJECT
private slots:
    void placeRefusals_data();
    void placeRefusals();
    void returnKeepsForFirstInQueue();
    void keptCopyAtTheLoan();
    void cancelPassesTheCopyOn();
    void expiryPassesTheCopyOn();
    void withdrawnKeptCopy();
    void readerDeletedWhileHolding();
    void titlesMergedUnderHolds();
    void settingsRead_data();
    void settingsRead();
    void commandLine();
};

namespace {
const QDate kDay(2027, 3, 1); // a Monday
const QDateTime kNow(kDay, QTime(9, 0));

// Two copies of 三国演义 (one title), one of 红楼梦; readers R1…R4.
void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"三国演义"_s);
    lib.addBook(u"B2"_s, u"三国演义"_s);
    lib.addBook(u"B3"_s, u"红楼梦"_s);
    lib.addReaderCategory(u"学生"_s, 3, 2);
    lib.addReaderCategory(u"停借"_s, 0, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    lib.addReader(u"R3"_s, u"王五"_s, u"学生"_s);
    lib.addReader(u"R4"_s, u"赵六"_s, u"停借"_s);
}

// Both copies of 三国演义 out with R1.
void allOut(TestLibrary& lib)
{
    QCOMPARE(lending::lend(lib.conn(), u"B1"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
    QCOMPARE(lending::lend(lib.conn(), u"B2"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
}

QString holdRows(TestLibrary& lib)
{
    return lib.dump(u"select 预约编号, 读者编号, 状态, 书籍编号, 保留至 from 预约 order by 预约编号"_s);
}

holds::PlaceResult placed(TestLibrary& lib, const QString& reader, const QString& book, int minute = 0)
{
    return holds::place(lib.conn(), reader, book, kNow.addSecs(60 * minute));
}
} // namespace

void TestHolds::placeRefusals_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("book");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("limit"); // 最多预约数; 0: the default
    using O = holds::PlaceOutcome;
    QTest::newRow("placed") << u"R2"_s << u"B1"_s << int(O::Placed) << u"已为 R2 李四 预约《三国演义》，排在第 2 位"_s << 0;
    QTest::newRow("no reader") << u"R9"_s << u"B1"_s << int(O::NoReader) << u"读者编号“R9”不存在"_s << 0;
    QTest::newRow("no book") << u"R2"_s << u"B9"_s << int(O::NoBook) << u"书籍编号“B9”不存在"_s << 0;
    QTest::newRow("on the shelf") << u"R2"_s << u"B3"_s << int(O::OnShelf) << u"《红楼梦》在架上有 1 册，可以直接借"_s << 0;
    QTest::newRow("on loan to the reader") << u"R1"_s << u"B2"_s << int(O::OnLoan)
                                           << u"R1 张三 借着《三国演义》，不能再预约"_s << 0;
    QTest::newRow("held already") << u"R3"_s << u"B2"_s << int(O::AlreadyHeld) << u"R3 王五 已经预约了《三国演义》"_s << 0;
    QTest::newRow("category lends nothing") << u"R4"_s << u"B1"_s << int(O::MayNotBorrow)
                                            << u"R4 赵六 的读者类别“停借”不能借书，不能预约"_s << 0;
    QTest::newRow("at the limit") << u"R3"_s << u"B4"_s << int(O::LimitReached)
                                  << u"R3 王五 已有 1 个预约，达到最多预约数"_s << 1;
    QTest::newRow("under the limit") << u"R3"_s << u"B4"_s << int(O::Placed)
                                     << u"已为 R3 王五 预约《水浒传》，排在第 1 位"_s << 2;
}

// Each refusal says why and writes nothing.
void TestHolds::placeRefusals()
{
    QFETCH(QString, reader);
    QFETCH(QString, book);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(int, limit);
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    lib.addBook(u"B4"_s, u"水浒传"_s);
    QCOMPARE(lending::lend(lib.conn(), u"B4"_s, u"R2"_s, kDay).outcome, lending::LendOutcome::Lent);
    if (limit) settings::set(lib.conn(), settings::kMaxHolds, QString::number(limit));
    QCOMPARE(placed(lib, u"R3"_s, u"B1"_s).outcome, holds::PlaceOutcome::Placed);
    const QString before = holdRows(lib);
    const holds::PlaceResult r = placed(lib, reader, book, 1);
    QCOMPARE(int(r.outcome), outcome);
    QCOMPARE(r.message, message);
    if (r.outcome != holds::PlaceOutcome::Placed) QCOMPARE(holdRows(lib), before);
    else QCOMPARE(lib.count(u"预约"_s), 2);
    QCOMPARE(lib.count(u"借阅信息"_s), 3);
}

// A returned copy is kept for the first waiting reader, in queue order,
// inside the return; a copy with nobody waiting goes back to the shelf.
void TestHolds::returnKeepsForFirstInQueue()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    // R3 asks later in the day than R2, but is placed first in the table.
    QCOMPARE(placed(lib, u"R3"_s, u"B1"_s, 30).position, 1);
    QCOMPARE(placed(lib, u"R2"_s, u"B2"_s, 10).position, 1);
    QCOMPARE(holds::waitingCountOfBook(lib.conn(), u"B1"_s), 2);
    QCOMPARE(holds::waitingText(2), u"预约 2 人"_s);
    const std::optional<lending::BookReturn> back = lending::returnBook(lib.conn(), u"B2"_s, kDay);
    QVERIFY(back && back->facts.trap);
    // 3 open days from Monday: Thursday.
    QCOMPARE(holds::trapText(*back->facts.trap), u"预约：《三国演义》为 R2 李四 保留至 2027-03-04，请放预约架"_s);
    QCOMPARE(holdRows(lib), u"1|R3|等待||\n2|R2|到书|B2|2027-03-04"_s);
    QCOMPARE(lib.scalar(u"select 是否被借出 from 书籍信息 where 书籍编号 = 'B2'"_s).toString(), u"否"_s);
    const std::optional<lending::BookReturn> second = lending::returnBook(lib.conn(), u"B1"_s, kDay);
    QVERIFY(second && second->facts.trap);
    QCOMPARE(second->facts.trap->readerNo, u"R3"_s);
    // Nobody waits for 红楼梦.
    QCOMPARE(lending::lend(lib.conn(), u"B3"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
    const std::optional<lending::BookReturn> third = lending::returnBook(lib.conn(), u"B3"_s, kDay);
    QVERIFY(third && !third->facts.trap);
    QVERIFY(holds::problems(lib.conn()).isEmpty());
}

// The kept copy goes to its holder alone; the loan ends the hold as 已取.
void TestHolds::keptCopyAtTheLoan()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    placed(lib, u"R2"_s, u"B1"_s);
    lending::returnLoan(lib.conn(), lib.scalar(u"select 借阅编号 from 借阅信息 where 书籍编号 = 'B1'"_s).toLongLong(),
                        kDay);
    const lending::LendResult other = lending::lend(lib.conn(), u"B1"_s, u"R3"_s, kDay);
    QCOMPARE(other.outcome, lending::LendOutcome::KeptForOther);
    QCOMPARE(lending::refusalText(other), u"该书已为 R2 李四 预约保留"_s);
    QCOMPARE(lib.count(u"借阅信息"_s, u"读者编号 = 'R3'"_s), 0);
    QCOMPARE(lib.scalar(u"select 已借数量 from 读者信息 where 读者编号 = 'R3'"_s).toInt(), 0);
    const lending::LendResult holder = lending::lend(lib.conn(), u"B1"_s, u"R2"_s, kDay);
    QCOMPARE(holder.outcome, lending::LendOutcome::Lent);
    QVERIFY(holder.holdCollected);
    QCOMPARE(holdRows(lib), u"1|R2|已取|B1|2027-03-04"_s);
}

void TestHolds::cancelPassesTheCopyOn()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    const qint64 first = placed(lib, u"R2"_s, u"B1"_s).holdId;
    placed(lib, u"R3"_s, u"B1"_s, 1);
    lending::returnBook(lib.conn(), u"B1"_s, kDay);
    holds::CancelResult r = holds::cancel(lib.conn(), first, kDay);
    QCOMPARE(r.outcome, holds::CancelOutcome::Cancelled);
    QVERIFY(r.passedOn);
    QCOMPARE(r.message, u"已取消预约 1（R2 李四，《三国演义》）；预约：《三国演义》为 R3 王五 保留至 2027-03-04，请放预约架"_s);
    QCOMPARE(holdRows(lib), u"1|R2|取消|B1|2027-03-04\n2|R3|到书|B1|2027-03-04"_s);
    // Twice, and an unknown number: refused, nothing written.
    r = holds::cancel(lib.conn(), first, kDay);
    QCOMPARE(r.outcome, holds::CancelOutcome::NotOpen);
    QCOMPARE(r.message, u"预约 1 已经取消，不能取消"_s);
    QCOMPARE(holds::cancel(lib.conn(), 99, kDay).outcome, holds::CancelOutcome::NoHold);
    QCOMPARE(holdRows(lib), u"1|R2|取消|B1|2027-03-04\n2|R3|到书|B1|2027-03-04"_s);
    // The last holder cancels: the copy is free again.
    QVERIFY(!holds::cancel(lib.conn(), 2, kDay).passedOn);
    QVERIFY(!holds::keptFor(lib.conn(), u"B1"_s));
}

// A kept copy withdrawn: its hold waits again; a copy whose withdrawal is
// undone is kept for the first reader waiting for its title.
void TestHolds::withdrawnKeptCopy()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    placed(lib, u"R2"_s, u"B1"_s);
    placed(lib, u"R3"_s, u"B1"_s, 1);
    lending::returnBook(lib.conn(), u"B1"_s, kDay);
    QCOMPARE(holdRows(lib), u"1|R2|到书|B1|2027-03-04\n2|R3|等待||"_s);
    withdrawals::withdraw(lib.conn(), u"B1"_s, u"损坏"_s, QString(), kDay);
    QCOMPARE(holdRows(lib), u"1|R2|等待||\n2|R3|等待||"_s);
    withdrawals::undo(lib.conn(), u"B1"_s);
    QCOMPARE(lib.dump(u"select 预约编号, 状态, 书籍编号 from 预约 order by 预约编号"_s), u"1|到书|B1\n2|等待|"_s);
    QVERIFY(holds::problems(lib.conn()).isEmpty());
}

// A kept copy past 保留至 goes to the next in the queue; the last one's copy goes back to the shelf.
void TestHolds::expiryPassesTheCopyOn()
{
    TestLibrary lib;
    shelf(lib);
    settings::set(lib.conn(), settings::kWeekendsClosed, u"是"_s); // 保留至 counts open days
    allOut(lib);
    placed(lib, u"R2"_s, u"B1"_s);
    placed(lib, u"R3"_s, u"B1"_s, 1);
    lending::returnBook(lib.conn(), u"B1"_s, kDay);
    QVERIFY(holds::expire(lib.conn(), QDate(2027, 3, 4)).expired.empty()); // the last day it is kept
    holds::ExpireResult r = holds::expire(lib.conn(), QDate(2027, 3, 5));
    QCOMPARE(r.expired.size(), size_t(1));
    QCOMPARE(r.passedOn.size(), size_t(1));
    QCOMPARE(holdRows(lib), u"1|R2|过期|B1|2027-03-04\n2|R3|到书|B1|2027-03-10"_s);
    r = holds::expire(lib.conn(), QDate(2027, 3, 11));
    QCOMPARE(r.expired.size(), size_t(1));
    QVERIFY(r.passedOn.empty());
    QVERIFY(!holds::keptFor(lib.conn(), u"B1"_s));
    QCOMPARE(lending::lend(lib.conn(), u"B1"_s, u"R3"_s, kDay).outcome, lending::LendOutcome::Lent);
}

// Deleted through the grid: the reader's holds end, the kept copy goes to the next.
void TestHolds::readerDeletedWhileHolding()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    placed(lib, u"R2"_s, u"B1"_s);
    placed(lib, u"R3"_s, u"B1"_s, 1);
    lending::returnBook(lib.conn(), u"B1"_s, kDay);
    Recordset rs(lib.conn());
    rs.open(u"select * from 读者信息 where 读者编号 = ?"_s, {u"R2"_s});
    rs.deleteRow();
    QCOMPARE(lib.dump(u"select 读者编号, 状态, 书籍编号 from 预约 order by 预约编号"_s), u"R2|取消|B1\nR3|到书|B1"_s);
}

// Merged titles: the holds follow the copies; a reader waiting on both waits once.
void TestHolds::titlesMergedUnderHolds()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    QCOMPARE(lending::lend(lib.conn(), u"B3"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
    placed(lib, u"R2"_s, u"B1"_s);
    placed(lib, u"R2"_s, u"B3"_s, 1);
    placed(lib, u"R3"_s, u"B3"_s, 2);
    const qint64 into = titles::titleOf(lib.conn(), u"B1"_s);
    titles::merge(lib.conn(), {into, titles::titleOf(lib.conn(), u"B3"_s)});
    QCOMPARE(lib.dump(u"select 读者编号, 书目编号, 状态 from 预约 order by 预约编号"_s),
             u"R2|%1|等待\nR2|%1|取消\nR3|%1|等待"_s.arg(into));
    const std::optional<lending::BookReturn> back = lending::returnBook(lib.conn(), u"B3"_s, kDay);
    QVERIFY(back && back->facts.trap);
    QCOMPARE(back->facts.trap->readerNo, u"R2"_s);
    // Split off, the kept copy takes its hold to its new title.
    const qint64 made = titles::split(lib.conn(), u"B3"_s);
    QCOMPARE(lib.scalar(u"select 书目编号 from 预约 where 书籍编号 = 'B3'"_s).toLongLong(), made);
}

void TestHolds::settingsRead_data()
{
    QTest::addColumn<QString>("stored"); // empty: no row
    QTest::addColumn<int>("read");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no row") << QString() << 3 << false;
    QTest::newRow("five") << u"5"_s << 5 << false;
    QTest::newRow("zero") << u"0"_s << 3 << true;
    QTest::newRow("negative") << u"-2"_s << 3 << true;
    QTest::newRow("no number") << u"三"_s << 3 << true;
}

// 0, negative or no number: refused when saved; stored anyway, read as the default and named by the check.
void TestHolds::settingsRead()
{
    QFETCH(QString, stored);
    QFETCH(int, read);
    QFETCH(bool, refused);
    TestLibrary lib;
    for (const QString& name : {settings::kMaxHolds, settings::kHoldDays}) {
        QCOMPARE(settings::refusal(name, stored.isEmpty() ? u"3"_s : stored).isEmpty(), !refused);
        if (!stored.isEmpty()) lib.exec(u"insert into 系统设置 (名称, 值) values (?, ?)"_s, {name, stored});
    }
    QCOMPARE(settings::maxHolds(lib.conn()), read);
    QCOMPARE(settings::holdDays(lib.conn()), read);
    QCOMPARE(holds::problems(lib.conn()).size(), refused ? 2 : 0);
    if (refused)
        QCOMPARE(holds::problems(lib.conn()).first(), u"系统设置“最多预约数”的值“%1”无效，按默认值 3 使用"_s.arg(stored));
}

// lendra-admin hold: the same transactions; a refusal ends with 1 and writes nothing.
void TestHolds::commandLine()
{
    TestLibrary lib;
    shelf(lib);
    allOut(lib);
    const auto admin = [&](const QStringList& args) {
        return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), QStringList{u"hold"_s} + args, lib.dir());
    };
    ProgramRun r = admin({u"place"_s, u"--reader"_s, u"R2"_s, u"--book"_s, u"B2"_s});
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(u"已为 R2 李四 预约《三国演义》，排在第 1 位（预约编号 1）"_s), qPrintable(r.out));
    r = admin({u"place"_s, u"--reader"_s, u"R3"_s, u"--book"_s, u"B3"_s});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains(u"《红楼梦》在架上有 1 册，可以直接借"_s), qPrintable(r.out));
    QCOMPARE(lib.count(u"预约"_s), 1);
    // An older hold placed at the desk is listed first, whatever its number.
    holds::place(lib.conn(), u"R3"_s, u"B1"_s, QDateTime(QDate(2027, 1, 2), QTime(8, 0)));
    r = admin({u"list"_s});
    QCOMPARE(r.code, 0);
    QStringList lines = r.out.trimmed().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], u"预约编号\t读者编号\t读者姓名\t书目编号\t书名\t状态\t预约日期\t保留至\t书籍编号"_s);
    QVERIFY2(lines[1].startsWith(u"2\tR3\t王五\t"_s) && lines[1].contains(u"\t三国演义\t等待\t2027-01-02 08:00:00\t\t"_s),
             qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith(u"1\tR2\t李四\t"_s));
    QCOMPARE(admin({u"cancel"_s, u"2"_s}).code, 0);
    r = admin({u"cancel"_s, u"2"_s});
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.contains(u"预约 2 已经取消，不能取消"_s));
    QCOMPARE(admin({u"cancel"_s, u"9"_s}).code, 1);
    QCOMPARE(admin({u"list"_s, u"--state"_s, u"取消"_s}).out.trimmed().split(u'\n').size(), 2);
    QCOMPARE(admin({u"list"_s, u"--state"_s, u"完成"_s}).code, 64);
    QCOMPARE(admin({u"expire"_s}).code, 0);
}

QTEST_GUILESS_MAIN(TestHolds)
#include "test_holds.moc"
