// The school calendar: closed periods as stored, and due dates that never
// fall on a closed day, in every loan and renewal.
#include "calendar.h"
#include "lending.h"
#include "settings.h"
#include "testlibrary.h"
#include "values.h"

#include <QTest>

// The parsing tests need no library, the next three work on the library's connection, and the last
// runs the admin program as a process of its own.
class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void dueDates_data();
    void dueDates();
    void settingRefusesBadLists();
    void moveDueDates();
    void commands();
};

void TestCalendar::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored"); // empty with a reason: refused
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("one range") << u"2027-01-20..2027-02-28"_qs << u"2027-01-20..2027-02-28"_qs << QString();
    // A full-width semicolon, a comma and spaces all separate periods. What is stored is sorted by
    // date and joined with plain semicolons, and a period of one day stays a single date.
    QTest::newRow("sorted, one day, mixed separators")
        << u" 2027-07-10..2027-08-31；2027-05-01, 2027-01-20..2027-02-28 "_qs
        << u"2027-01-20..2027-02-28;2027-05-01;2027-07-10..2027-08-31"_qs << QString();
    QTest::newRow("reversed") << u"2027-02-28..2027-01-20"_qs << QString() << u"“2027-02-28..2027-01-20”的结束日期早于开始日期"_qs;
    QTest::newRow("no date") << u"寒假"_qs << QString() << u"“寒假”不是日期或“起..止”（如 2027-01-20..2027-02-28）"_qs;
    // Written like a date, but February has no 30th, so it gets the same reason as text that is no
    // date.
    QTest::newRow("not a day") << u"2027-02-30"_qs << QString() << u"“2027-02-30”不是日期或“起..止”（如 2027-01-20..2027-02-28）"_qs;
}

// The reason must stay empty when the text is accepted, so one comparison covers both outcomes.
// Empty text is accepted and gives no periods, which differs from a refusal, where there is
// nothing to format.
void TestCalendar::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString why;
    const auto periods = calendar::parse(text, &why);
    QCOMPARE(why, reason);
    QCOMPARE(bool(periods), reason.isEmpty());
    if (periods) QTEST(calendar::format(*periods), "stored");
}

// A two-week loan lent on 2027-01-06 (a Wednesday) falls due on 2027-01-20.
void TestCalendar::dueDates_data()
{
    QTest::addColumn<QString>("closed");
    QTest::addColumn<QString>("weekends");
    QTest::addColumn<QString>("due");
    QTest::newRow("open") << QString() << u"否"_qs << u"2027-01-20"_qs;
    // The 20th lies inside the period, so the loan falls due on the day after its end.
    QTest::newRow("a holiday") << u"2027-01-18..2027-02-14"_qs << u"否"_qs << u"2027-02-15"_qs;
    QTest::newRow("its last day") << u"2027-01-20"_qs << u"否"_qs << u"2027-01-21"_qs;
    // The 22nd is a Friday. The period gives way to a closed Saturday and Sunday, which leaves
    // Monday the 25th.
    QTest::newRow("holiday ending on a Friday, weekends closed")
        << u"2027-01-20..2027-01-22"_qs << u"是"_qs << u"2027-01-25"_qs;
    // Leaving the first period lands on the 22nd, the first day of the second, so the new date has
    // to be tested again until it is open.
    QTest::newRow("two periods back to back") << u"2027-01-20..2027-01-21;2027-01-22..2027-01-24"_qs << u"否"_qs
                                              << u"2027-01-25"_qs;
    // Text that can't be read counts as no closed days, and lending goes on.
    QTest::newRow("bad stored text moves nothing") << u"寒假"_qs << u"否"_qs << u"2027-01-20"_qs;
}

// Lends one book and renews another so that both come to the same date, then compares the date
// returned with the one stored. The settings go in by SQL because settings::set would refuse the
// row with bad text.
void TestCalendar::dueDates()
{
    QFETCH(QString, closed);
    QFETCH(QString, weekends);
    QFETCH(QString, due);
    TestLibrary lib;
    lib.addBookCategory(u"文学"_qs);
    lib.addBook(u"B1"_qs, u"书一"_qs);
    lib.addBook(u"B2"_qs, u"书二"_qs);
    lib.addReaderCategory(u"学生"_qs, 5, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    // Stored as it is (a bad text, too), as another program may have left it.
    lib.exec(u"insert into 系统设置 (名称, 值) values (?, ?), (?, ?)"_qs,
             {settings::kClosedDays, closed, settings::kWeekendsClosed, weekends});
    const QDate lent(2027, 1, 6);
    const lending::LendResult r = lending::lend(lib.conn(), u"B1"_qs, u"R1"_qs, lent);
    QCOMPARE(r.outcome, lending::LendOutcome::Lent);
    QCOMPARE(values::formatDate(r.due), due);
    QCOMPARE(lib.dump(u"select 应还日期 from 借阅信息 where 书籍编号 = 'B1'"_qs), due);
    // A renewal on the same day moves the same way, from a loan due earlier.
    lending::lend(lib.conn(), u"B2"_qs, u"R1"_qs, lent.addDays(-7));
    const qint64 loanNo = lib.scalar(u"select 借阅编号 from 借阅信息 where 书籍编号 = 'B2'"_qs).toLongLong();
    const lending::RenewResult rr = lending::renew(lib.conn(), loanNo, lent);
    QCOMPARE(rr.outcome, lending::RenewOutcome::Renewed);
    QCOMPARE(values::formatDate(rr.due), due);
    QCOMPARE(lib.dump(u"select 应还日期 from 借阅信息 where 书籍编号 = 'B2'"_qs), due);
}

void TestCalendar::settingRefusesBadLists()
{
    TestLibrary lib;
    QVERIFY_THROWS_EXCEPTION(DbError, settings::set(lib.conn(), settings::kClosedDays, u"2027-02-28..2027-01-20"_qs));
    QVERIFY_THROWS_EXCEPTION(DbError, settings::set(lib.conn(), settings::kWeekendsClosed, u"周末"_qs));
    // A refused value leaves no row behind.
    QCOMPARE(lib.count(u"系统设置"_qs), 0);
    // A space separates periods too, and the value is stored in its sorted form, not as typed.
    settings::set(lib.conn(), settings::kClosedDays, u"2027-05-01 2027-01-20..2027-02-28"_qs);
    QCOMPARE(settings::value(lib.conn(), settings::kClosedDays), u"2027-01-20..2027-02-28;2027-05-01"_qs);
}

// Loans due in the holiday moved at once; refusals write nothing.
void TestCalendar::moveDueDates()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_qs, 5, 2);
    lib.addReader(u"R1"_qs, u"张三"_qs, u"学生"_qs);
    // One loan on each side of the range and one on each of its edges: the day before, the first
    // day, the last day and the day after.
    for (const auto& [book, due] : {std::pair{"B1", "2027-01-19"}, {"B2", "2027-01-20"}, {"B3", "2027-02-28"},
                                    {"B4", "2027-03-01"}})
        lib.exec(u"insert into 借阅信息 (读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期) values ('R1', '张三', ?, '', '2027-01-05', ?)"_qs,
                 {QString::fromLatin1(book), QString::fromLatin1(due)});
    // Passed in, so the outcome doesn't depend on the day the test runs.
    const QDate today(2027, 1, 10);
    const auto dues = [&] { return lib.dump(u"select 应还日期 from 借阅信息 order by 书籍编号"_qs); };
    const QString before = dues();
    QVERIFY_THROWS_EXCEPTION(DbError, calendar::moveDueDates(lib.conn(), QDate(2027, 2, 28), QDate(2027, 1, 20),
                                                             QDate(2027, 3, 1), today));
    // The 9th is one day before today.
    QVERIFY_THROWS_EXCEPTION(DbError, calendar::moveDueDates(lib.conn(), QDate(2027, 1, 20), QDate(2027, 2, 28),
                                                             QDate(2027, 1, 9), today));
    // With this day closed, the third refusal is for moving loans onto a closed day.
    settings::set(lib.conn(), settings::kClosedDays, u"2027-03-01"_qs);
    QVERIFY_THROWS_EXCEPTION(DbError, calendar::moveDueDates(lib.conn(), QDate(2027, 1, 20), QDate(2027, 2, 28),
                                                             QDate(2027, 3, 1), today));
    QCOMPARE(dues(), before);
    // Both edges belong to the range, so B2 and B3 move. B4 stays on 2027-03-01, although that day
    // is now closed, because it lies outside the range.
    QCOMPARE(calendar::moveDueDates(lib.conn(), QDate(2027, 1, 20), QDate(2027, 2, 28), QDate(2027, 3, 2), today), 2);
    QCOMPARE(dues(), u"2027-01-19\n2027-03-02\n2027-03-02\n2027-03-01"_qs);
}

void TestCalendar::commands()
{
    TestLibrary lib;
    const auto tool = [&](const QStringList& args) { return runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args, lib.dir()); };
    // The option may be repeated; its periods are gathered into one list, printed in order of
    // date.
    ProgramRun run = tool({u"calendar"_qs, u"--closed"_qs, u"2027-07-10..2027-08-31"_qs, u"--closed"_qs,
                           u"2027-01-20..2027-02-28"_qs, u"--weekends"_qs, u"是"_qs});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.out, u"周末闭馆：是\n闭馆 2027-01-20..2027-02-28\n闭馆 2027-07-10..2027-08-31\n"_qs);
    run = tool({u"calendar"_qs, u"--closed"_qs, u"2027-02-28..2027-01-20"_qs});
    // A bad list on the calendar command line ends with 64, while the refusals of the due command
    // below end with 2. The listing after this shows the old periods kept.
    QCOMPARE(run.code, 64);
    QCOMPARE(tool({u"calendar"_qs}).out, u"周末闭馆：是\n闭馆 2027-01-20..2027-02-28\n闭馆 2027-07-10..2027-08-31\n"_qs);
    // The target is far ahead, so the reversed range is what gets refused. The command is given no
    // date for today; in the next run 2020 is past on whatever day the test runs.
    run = tool({u"due"_qs, u"--move"_qs, u"2027-02-28..2027-01-20"_qs, u"--onto"_qs, u"2099-03-02"_qs});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.out.contains(u"结束日期早于开始日期"_qs), qPrintable(run.out));
    run = tool({u"due"_qs, u"--move"_qs, u"2027-01-20..2027-02-28"_qs, u"--onto"_qs, u"2020-03-02"_qs});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.out.contains(u"早于今天"_qs), qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestCalendar)
#include "test_calendar.moc"
