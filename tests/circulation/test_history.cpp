// Loan history, renewals and their limit, and the settings they read: the
// rows every ending of a loan writes, on the file and on the server.
#include "history.h"
#include "lending.h"
#include "settings.h"
#include "testlibrary.h"
#include "values.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTest>
#include <atomic>
#include <thread>

using namespace Qt::StringLiterals;

// Runs the lending, history and settings functions against a fresh test library per case and
// compares the rows they leave with expected text. A loan is lent, renewed and returned through
// lending, or its history row is inserted directly where only reading, filtering or blanking is
// tested. Slots ending in _data feed their namesake one row at a time, so a new case is usually a
// new row. The command-line test starts the admin program as a separate process on the same
// library, and the last test races eight connections, then checks that the tables agree with each
// other.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void everyReturnWritesOneRow_data();
    void everyReturnWritesOneRow();
    void renewalLimit_data();
    void renewalLimit();
    void settingHoldsAtOnceAtEveryDesk();
    void settingsRules_data();
    void settingsRules();
    void unknownSettingsKept();
    void filters_data();
    void filters();
    void anonymizeAndRetention();
    void anonymizeCommand_data();
    void anonymizeCommand();
    void eightDesksRacing();
};

namespace {
// A fixed day, so that expected rows can be spelled out as literal dates; lending takes the day as
// an argument and does not need today's.
const QDate kDay(2027, 3, 1);

// The 2 gives a term of 14 days: a loan of 1 March is due on the 15th. B1 alone has a real title,
// which the history row and the refusal text are checked for.
void library(TestLibrary& lib, int books = 3)
{
    lib.addBookCategory(u"文学"_s);
    lib.addReaderCategory(u"学生"_s, 60, 2);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
    for (int i = 1; i <= books; ++i) lib.addBook(u"B%1"_s.arg(i), i == 1 ? u"红楼梦"_s : u"书%1"_s.arg(i));
}

// Stops the whole run with qFatal when the loan is refused: QCOMPARE cannot be used in a function
// that returns a value, and no test here makes sense without its loan.
qint64 lend(Connection& c, const QString& book, const QString& reader, const QDate& day)
{
    const lending::LendResult r = lending::lend(c, book, reader, day);
    if (r.outcome != lending::LendOutcome::Lent) qFatal("not lent");
    return r.loanNo;
}

// Rows of history added for tests of reading it.
void addHistory(TestLibrary& lib, qint64 no, const QString& reader, const QString& book, const QString& lent,
                const QString& back)
{
    // Bypasses lending, so any dates and loan numbers can be set up. The lending day is bound
    // twice, as 应还日期 too, and the reader's name is the number plus 名, so R1 becomes R1名.
    lib.exec(u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, "
             "借出经办, 归还经办) values (?, ?, ?, ?, '书', ?, ?, ?, 0, 'a', 'b')"_s,
             {no, reader, reader + u"名"_s, book, lent, lent, back});
}
} // namespace

void TestHistory::everyReturnWritesOneRow_data()
{
    QTest::addColumn<bool>("byBook"); // the counter's return by book number, else by loan (the return screen)
    QTest::newRow("return screen") << false;
    QTest::newRow("counter") << true;
}

// Three users take one step each, 甲 lending, 乙 renewing and 丙 returning, so a row that records the
// wrong one shows up at once. Both ways of returning must leave the same rows.
void TestHistory::everyReturnWritesOneRow()
{
    QFETCH(bool, byBook);
    TestLibrary lib;
    library(lib);
    Connection& c = lib.conn();
    c.setUser(u"甲"_s);
    const qint64 no = lend(c, u"B1"_s, u"R1"_s, kDay);
    // While the loan is open, this table holds its number, who lent it and how often it was
    // renewed.
    QCOMPARE(lib.dump(u"select * from 在借信息"_s), u"%1|甲|0"_s.arg(no));
    c.setUser(u"乙"_s);
    // The new term runs from the day of renewal, not from the old due date: 4 March plus 14 days
    // is the 18th, where the 15th plus 14 would be the 29th.
    QCOMPARE(lending::renew(c, no, kDay.addDays(3)).outcome, lending::RenewOutcome::Renewed);
    c.setUser(u"丙"_s);
    // returnBook reports by its result whether it ended a loan, so it is checked here; returnLoan
    // reports a missing loan by throwing, as tested below.
    if (byBook) QVERIFY(lending::returnBook(c, u"B1"_s, kDay.addDays(9)));
    else lending::returnLoan(c, no, kDay.addDays(9));
    QCOMPARE(lib.dump(u"select * from 借阅历史"_s),
             u"%1|R1|张三|B1|红楼梦|2027-03-01|2027-03-18|2027-03-10|1|甲|丙"_s.arg(no));
    QCOMPARE(lib.dump(u"select * from 续借记录"_s), u"%1|2027-03-04|2027-03-15|2027-03-18|乙"_s.arg(no));
    // An open loan has a row in each of these two tables, and the return must remove both.
    QCOMPARE(lib.count(u"在借信息"_s), 0);
    QCOMPARE(lib.count(u"借阅信息"_s), 0);
    // A second return of the same loan finds it gone and writes nothing.
    QVERIFY_THROWS_EXCEPTION(DbError, lending::returnLoan(c, no, kDay));
    QCOMPARE(lib.count(u"借阅历史"_s), 1);
}

void TestHistory::renewalLimit_data()
{
    QTest::addColumn<QString>("limit"); // 最多续借次数 as stored ("" : no row, the default)
    QTest::addColumn<int>("allowed");
    QTest::addColumn<int>("stored"); // 续借次数 written behind the program's back once lent
    QTest::newRow("default") << QString() << 2 << 0;
    QTest::newRow("none") << u"0"_s << 0 << 0;
    QTest::newRow("one") << u"1"_s << 1 << 0;
    QTest::newRow("one, count stored below 0") << u"1"_s << 1 << -30000; // read as 0
}

// Renews as often as the limit allows, then once more. The extra attempt must be refused by
// outcome and leave the due date and the renewal rows as they were.
void TestHistory::renewalLimit()
{
    QFETCH(QString, limit);
    QFETCH(int, allowed);
    QFETCH(int, stored);
    TestLibrary lib;
    library(lib);
    Connection& c = lib.conn();
    // No setting is written for the default case: an empty limit would be refused by set, and the
    // missing row is what is being tested.
    if (!limit.isEmpty()) settings::set(c, settings::kMaxRenewals, limit);
    const qint64 no = lend(c, u"B1"_s, u"R1"_s, kDay);
    lib.exec(u"update 在借信息 set 续借次数 = ?"_s, {stored});
    // With a limit of 2 the renewals fall on 2 and 3 March and the refused one on the 4th. Had
    // that one been written, the due date would have moved, which the comparison with the saved
    // date would catch.
    for (int i = 0; i < allowed; ++i)
        QCOMPARE(lending::renew(c, no, kDay.addDays(1 + i)).outcome, lending::RenewOutcome::Renewed);
    const QString due = lib.scalar(u"select 应还日期 from 借阅信息"_s).toString();
    const lending::RenewResult r = lending::renew(c, no, kDay.addDays(1 + allowed));
    QCOMPARE(r.outcome, lending::RenewOutcome::LimitReached);
    QCOMPARE(lending::limitText(r), u"《红楼梦》已续借 %1 次，不能再续借"_s.arg(allowed));
    // Refused: nothing written.
    QCOMPARE(lib.scalar(u"select 应还日期 from 借阅信息"_s).toString(), due);
    QCOMPARE(lib.count(u"续借记录"_s), allowed);
    // For the count stored as -30000 this must be 1 after one renewal, not -29999: the damaged
    // value is replaced by a proper count, not added to.
    QCOMPARE(history::renewalsOf(c, no), allowed);
}

// One connection changes the limit while another renews the same loan, with no reopening between.
// A limit cached per connection would fail here. The second attempt can use the same day because
// the refused one wrote nothing.
void TestHistory::settingHoldsAtOnceAtEveryDesk()
{
    TestLibrary lib;
    library(lib);
    const qint64 no = lend(lib.conn(), u"B1"_s, u"R1"_s, kDay);
    Connection other;
    other.open(Connection::workingLibraryText());
    settings::set(other, settings::kMaxRenewals, u"0"_s);
    QCOMPARE(lending::renew(lib.conn(), no, kDay.addDays(1)).outcome, lending::RenewOutcome::LimitReached);
    settings::set(other, settings::kMaxRenewals, u"5"_s);
    QCOMPARE(lending::renew(lib.conn(), no, kDay.addDays(1)).outcome, lending::RenewOutcome::Renewed);
}

void TestHistory::settingsRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // "!" : refused
    // Surrounding spaces and the leading zero are dropped before storing.
    QTest::newRow("renewals plain") << settings::kMaxRenewals << u" 03 "_s << u"3"_s;
    QTest::newRow("renewals none") << settings::kMaxRenewals << u"0"_s << u"0"_s;
    QTest::newRow("renewals negative") << settings::kMaxRenewals << u"-1"_s << u"!"_s;
    QTest::newRow("renewals empty") << settings::kMaxRenewals << QString() << u"!"_s;
    QTest::newRow("renewals text") << settings::kMaxRenewals << u"二"_s << u"!"_s;
    // Blank is a valid value here, unlike for renewals, and means that no retention is set. It is
    // still stored as a row; QCOMPARE takes a null and an empty QString as equal.
    QTest::newRow("days empty") << settings::kHistoryDays << u"  "_s << QString();
    QTest::newRow("days") << settings::kHistoryDays << u"365"_s << u"365"_s;
    // Zero is refused rather than read as "keep nothing" or "no limit"; blank is the way to switch
    // retention off.
    QTest::newRow("days zero") << settings::kHistoryDays << u"0"_s << u"!"_s;
    QTest::newRow("name") << settings::kLibraryName << u"城东图书馆"_s << u"城东图书馆"_s;
    QTest::newRow("name with a line break") << settings::kLibraryName << u"城东\n图书馆"_s << u"!"_s;
    QTest::newRow("phone too long") << settings::kPhone << QString(101, u'1') << u"!"_s;
    QTest::newRow("unknown name") << u"颜色"_s << u"红"_s << u"!"_s;
}

// refusal and set must agree on each value: what refusal explains, set must throw on without
// writing, and what refusal passes, set must store.
void TestHistory::settingsRules()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TestLibrary lib;
    Connection& c = lib.conn();
    if (stored == u"!"_s) {
        QVERIFY(!settings::refusal(name, typed).isEmpty());
        QVERIFY_THROWS_EXCEPTION(DbError, settings::set(c, name, typed));
        // A new library has no settings rows, so any row here would come from the refused call.
        QCOMPARE(lib.count(u"系统设置"_s), 0);
        return;
    }
    QVERIFY(settings::refusal(name, typed).isEmpty());
    settings::set(c, name, typed);
    QCOMPARE(settings::value(c, name), stored);
    settings::set(c, name, typed); // again: one row per name
    QCOMPARE(lib.count(u"系统设置"_s), 1);
}

void TestHistory::unknownSettingsKept()
{
    TestLibrary lib;
    Connection& c = lib.conn();
    // With no rows stored, the defaults are two renewals and no retention.
    QCOMPARE(settings::maxRenewals(c), 2);
    QCOMPARE(settings::historyDays(c), std::nullopt);
    // A later release's setting, and a number damaged by hand: kept, and read safely.
    lib.exec(u"insert into 系统设置 (名称, 值) values ('颜色', '红'), ('最多续借次数', 'x'), ('借阅历史保留天数', '-5')"_s);
    QCOMPARE(settings::maxRenewals(c), 2);
    QCOMPARE(settings::historyDays(c), std::nullopt);
    // Setting a name whose stored value is damaged replaces that value, and leaves the row with
    // the unknown name alone.
    settings::set(c, settings::kMaxRenewals, u"4"_s);
    QCOMPARE(settings::maxRenewals(c), 4);
    QCOMPARE(lib.dump(u"select 值 from 系统设置 where 名称 = '颜色'"_s), u"红"_s);
}

void TestHistory::filters_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("loans"); // newest loan first
    QTest::newRow("all") << QString() << QString() << QDate() << QDate() << u"4,3,2,1"_s;
    QTest::newRow("reader") << u"R1"_s << QString() << QDate() << QDate() << u"3,1"_s;
    QTest::newRow("book") << QString() << u"B2"_s << QDate() << QDate() << u"4,2"_s;
    // Both conditions must hold: R1 borrowed only B1 here, so nothing matches.
    QTest::newRow("reader and book") << u"R1"_s << u"B2"_s << QDate() << QDate() << QString();
    QTest::newRow("from") << QString() << QString() << QDate(2027, 2, 1) << QDate() << u"4,3"_s;
    // The dates filter on the lending day, not the return: loan 3, lent on 1 February and returned
    // on the 3rd, still counts as up to the 1st.
    QTest::newRow("to, both ends") << QString() << QString() << QDate() << QDate(2027, 2, 1) << u"3,2,1"_s;
    // Loan 2 was lent on 1 January and drops out, though it came back on the 6th, inside the
    // range; loan 4, lent on the last day, stays.
    QTest::newRow("range and reader") << u"R2"_s << QString() << QDate(2027, 1, 2) << QDate(2027, 3, 1)
                                      << u"4"_s;
    QTest::newRow("a % is no pattern") << u"R%"_s << QString() << QDate() << QDate() << QString();
}

// An empty string or a null date leaves that condition out. Joining the numbers in the order found
// checks the sorting as well as the selection.
void TestHistory::filters()
{
    QFETCH(QString, reader);
    QFETCH(QString, book);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, loans);
    TestLibrary lib;
    addHistory(lib, 1, u"R1"_s, u"B1"_s, u"2027-01-01"_s, u"2027-01-05"_s);
    addHistory(lib, 2, u"R2"_s, u"B2"_s, u"2027-01-01"_s, u"2027-01-06"_s);
    addHistory(lib, 3, u"R1"_s, u"B1"_s, u"2027-02-01"_s, u"2027-02-03"_s);
    addHistory(lib, 4, u"R2"_s, u"B2"_s, u"2027-03-01"_s, u"2027-03-02"_s);
    const history::Filter f{reader, book, from, to};
    QStringList got;
    for (const history::Row& r : history::find(lib.conn(), f)) got << QString::number(r.loanNo);
    QCOMPARE(got.join(u','), loans);
    // count must apply the same conditions as find, or a total would disagree with the rows
    // listed.
    QCOMPARE(history::count(lib.conn(), f), qint64(got.size()));
}

void TestHistory::anonymizeAndRetention()
{
    TestLibrary lib;
    addHistory(lib, 1, u"R1"_s, u"B1"_s, u"2027-01-01"_s, u"2027-01-05"_s);
    addHistory(lib, 2, u"R2"_s, u"B2"_s, u"2027-01-01"_s, u"2027-01-06"_s);
    addHistory(lib, 3, u"R1"_s, u"B1"_s, u"2027-02-01"_s, u"2027-02-03"_s);
    Connection& c = lib.conn();
    // Returned before the day: the 5th goes, the 6th stays.
    QCOMPARE(history::anonymizeBefore(c, QDate(2027, 1, 6)), 1);
    // Rows already blanked are not counted again, so the result is the number newly changed.
    QCOMPARE(history::anonymizeBefore(c, QDate(2027, 1, 6)), 0);
    QCOMPARE(lib.dump(u"select 借阅编号, 读者编号, 读者姓名, 书籍编号 from 借阅历史 order by 1"_s),
             u"1|||B1\n2|R2|R2名|B2\n3|R1|R1名|B1"_s);
    // The blanked names are overwritten in the file, not left in free space
    // (set by the connection, not left to how SQLite was built).
    if (!TestLibrary::onServer()) QCOMPARE(c.scalar(u"PRAGMA secure_delete"_s).toInt(), 1);
    // No retention set: nothing is blanked at the start.
    QCOMPARE(history::applyRetention(c, QDate(2030, 1, 1)), 0);
    settings::set(c, settings::kHistoryDays, u"30"_s);
    // A server keeps the old row versions, names and all, until a VACUUM.
    const QString vacuums = u"select vacuum_count from pg_catalog.pg_stat_user_tables where relid = '借阅历史'::regclass"_s;
    // vacuum_count covers manual VACUUMs only, not autovacuum, so the rise of exactly one checked
    // below can only come from an explicit VACUUM.
    const qint64 vacuumed = TestLibrary::onServer() ? lib.scalar(vacuums).toLongLong() : 0;
    // 2027-03-05 minus 30 days is 2027-02-03: the row returned that day is kept.
    QCOMPARE(history::applyRetention(c, QDate(2027, 3, 5)), 1);
    if (TestLibrary::onServer()) QCOMPARE(lib.scalar(vacuums).toLongLong(), vacuumed + 1);
    QCOMPARE(lib.count(u"借阅历史"_s, u"读者编号 = ''"_s), 2);
    // One day later the cut-off is 4 February, and the row returned on the 3rd goes too.
    QCOMPARE(history::applyRetention(c, QDate(2027, 3, 6)), 1);
    // Statistics by book keep working.
    QCOMPARE(lib.count(u"借阅历史"_s, u"书籍编号 = 'B1'"_s), 2);
}

void TestHistory::anonymizeCommand_data()
{
    QTest::addColumn<QStringList>("options"); // after history --anonymize-before DAY
    QTest::addColumn<int>("dayFromToday");
    // As tested here: 0 when done, 2 for a day that is refused, 64 with the usage line for
    // arguments that do not fit together.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::addColumn<int>("blanked");
    QTest::newRow("today blanks what came back before") << QStringList{} << 0 << 0 << u"已清空 2 条"_s << 2;
    QTest::newRow("dry run counts, changes nothing") << QStringList{u"--dry-run"_s} << 0 << 0 << u"会清空 2 条"_s << 0;
    QTest::newRow("tomorrow is refused") << QStringList{} << 1 << 2 << u"晚于今天"_s << 0;
    QTest::newRow("refused in a dry run too") << QStringList{u"--dry-run"_s} << 30 << 2 << u"晚于今天"_s << 0;
    QTest::newRow("a dry run twice is a slip") << QStringList{u"--dry-run"_s, u"--dry-run"_s} << 0 << 64 << u"lendra-admin history"_s
                                             << 0;
    // A negative number means that the test passes no --anonymize-before at all.
    QTest::newRow("no dry run without the day") << QStringList{u"--dry-run"_s} << -1 << 64 << u"lendra-admin history"_s << 0;
}

// Dates are set relative to today because the program compares with the real date. The three loans
// came back five days ago, yesterday and today, so a cut-off of today takes two and keeps the
// third.
void TestHistory::anonymizeCommand()
{
    QFETCH(QStringList, options);
    QFETCH(int, dayFromToday);
    QFETCH(int, code);
    QFETCH(QString, says);
    QFETCH(int, blanked);
    TestLibrary lib;
    const QDate today = QDate::currentDate();
    addHistory(lib, 1, u"R1"_s, u"B1"_s, values::formatDate(today.addDays(-9)), values::formatDate(today.addDays(-5)));
    addHistory(lib, 2, u"R2"_s, u"B2"_s, values::formatDate(today.addDays(-9)), values::formatDate(today.addDays(-1)));
    addHistory(lib, 3, u"R1"_s, u"B1"_s, values::formatDate(today.addDays(-2)), values::formatDate(today));
    QStringList args{u"history"_s};
    if (dayFromToday >= 0) args << u"--anonymize-before"_s << values::formatDate(today.addDays(dayFromToday));
    const ProgramRun r = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), args + options, lib.dir());
    QCOMPARE(r.code, code);
    QVERIFY2(r.out.contains(says), qPrintable(r.out));
    // Read from the library itself, not from the output, so a dry run that announces two rows must
    // still have changed none.
    QCOMPARE(lib.count(u"借阅历史"_s, u"读者编号 = ''"_s), qlonglong(blanked));
}

void TestHistory::eightDesksRacing()
{
    // Eight desks return and renew the same loans at once: every loan ends
    // in exactly one history row, and every renewal is counted once.
    TestLibrary lib;
    const int books = 32;
    library(lib, books);
    settings::set(lib.conn(), settings::kMaxRenewals, u"3"_s);
    // Renewals fall one to nine days after this, yesterday at the latest, so no return, dated
    // today, comes before a renewal of its loan.
    const QDate start = QDate::currentDate().addDays(-10);
    for (int i = 1; i <= books; ++i) lend(lib.conn(), u"B%1"_s.arg(i), i % 2 ? u"R1"_s : u"R2"_s, start);
    // The loan numbers before the race, against which the open and finished loans together are
    // compared at the end.
    const QString loans = lib.dump(u"select 借阅编号 from 借阅信息 order by 1"_s);
    std::atomic<int> returned{0}, renewed{0}, failures{0};
    std::vector<std::thread> desks;
    for (int d = 0; d < 8; ++d) {
        // d is captured by value, since the loop changes it while the threads run; the counters
        // are shared by reference. Each thread opens its own connection, as a real desk would.
        desks.emplace_back([&, d] {
            try {
                Connection c;
                c.open(Connection::workingLibraryText());
                c.setUser(u"desk%1"_s.arg(d));
                // A fixed seed per desk repeats the same random draws on every run; only the
                // interleaving of the desks differs.
                QRandomGenerator rnd(quint32(d + 1));
                for (int i = 0; i < 40; ++i) {
                    const QString book = u"B%1"_s.arg(rnd.bounded(1, books + 1));
                    try {
                        if (rnd.bounded(3) == 0) {
                            // Counted only when this desk ended the loan. A book already returned
                            // gives false, so the total must match the history rows.
                            if (lending::returnBook(c, book, QDate::currentDate())) ++returned;
                        } else if (const QVariant no = c.scalar(u"select 借阅编号 from 借阅信息 where 书籍编号 = ?"_s,
                                                                {book});
                                   no.isValid()) {
                            // Each renewal a day later, so that the due date moves.
                            const QDate day = start.addDays(1 + rnd.bounded(9));
                            if (lending::renew(c, no.toLongLong(), day).outcome == lending::RenewOutcome::Renewed)
                                ++renewed;
                        }
                    } catch (const DbError&) {
                        // The loan went or changed at another desk meanwhile: nothing was written.
                    }
                }
            } catch (...) {
                // Anything that gets past the inner handler, such as a failure to open the
                // connection, is counted here; an exception leaving a thread would end the whole
                // test program.
                ++failures;
            }
        });
    }
    // All desks must finish before the counters and tables are read, and before the locals they
    // refer to go away.
    for (std::thread& t : desks) t.join();
    QCOMPARE(failures.load(), 0);
    // Guards against an empty pass: the checks below would also hold if no desk had managed to do
    // anything.
    QVERIFY(returned > 0 && renewed > 0);
    // Every loan is open or in the history, never both, never twice.
    QCOMPARE(lib.dump(u"select 借阅编号 from (select 借阅编号 from 借阅信息 union all select 借阅编号 from 借阅历史) "
                      "as a order by 1"_s),
             loans);
    QCOMPARE(lib.count(u"借阅历史"_s), qlonglong(returned.load()));
    QCOMPARE(lib.count(u"续借记录"_s), qlonglong(renewed.load()));
    // The counts agree with the renewal rows, and none passed the limit.
    QCOMPARE(lib.dump(u"select h.借阅编号 from 借阅历史 h where h.续借次数 <> "
                      "(select count(*) from 续借记录 r where r.借阅编号 = h.借阅编号) or h.续借次数 > 3"_s),
             QString());
    // The left join keeps an open loan that has lost its row in 在借信息 and reads its count as 0.
    // Without renewals such a loan would pass here, so the next check compares the sizes of the
    // two tables.
    QCOMPARE(lib.dump(u"select l.借阅编号 from 借阅信息 l left join 在借信息 s on s.借阅编号 = l.借阅编号 "
                      "where coalesce(s.续借次数, 0) <> (select count(*) from 续借记录 r where r.借阅编号 = l.借阅编号) "
                      "or s.续借次数 > 3"_s),
             QString());
    QCOMPARE(lib.count(u"在借信息"_s), lib.count(u"借阅信息"_s));
}

QTEST_MAIN(TestHistory)
#include "test_history.moc"
