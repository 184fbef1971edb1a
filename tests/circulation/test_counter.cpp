// One scan at the counter, one call: the answer carries what the counter
// says about the loan or the return, read after its transaction.
#include "bookdetails.h"
#include "counter.h"
#include "testlibrary.h"
#include "titles.h"
#include "withdrawals.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestCounter : public QObject {
    Q_OBJECT
private slots:
    void lendAnswers();
    void returnAnswers();
};

namespace {
const QDate kDay(2027, 3, 1);

void shelf(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addBook(u"B1"_s, u"三国演义"_s);
    lib.addBook(u"B2"_s, u"红楼梦"_s);
    lib.addReaderCategory(u"学生"_s, 1, 4);
    lib.addReader(u"R1"_s, u"张三"_s, u"学生"_s);
    lib.addReader(u"R2"_s, u"李四"_s, u"学生"_s);
}
} // namespace

void TestCounter::lendAnswers()
{
    TestLibrary lib;
    shelf(lib);
    using lending::LendOutcome;
    // Lent: the reader as the loan left them, and the book's details line.
    counter::LendAnswer a = counter::lend(lib.conn(), u"B1"_s, u"R1"_s, kDay);
    QCOMPARE(a.result.outcome, LendOutcome::Lent);
    QVERIFY(a.reader);
    QCOMPARE(a.reader->held, qint16(1));
    QCOMPARE(a.reader->loans.size(), size_t(1));
    QCOMPARE(a.details, titles::copiesLine(lib.conn(), u"B1"_s)); // B1 has no details: its copies alone
    // Lent already: who holds it.
    a = counter::lend(lib.conn(), u"B1"_s, u"R2"_s, kDay);
    QCOMPARE(a.result.outcome, LendOutcome::AlreadyLent);
    QVERIFY(a.holder);
    QCOMPARE(a.holder->readerName, u"张三"_s);
    // The quota full: the reader as the refusal found them.
    a = counter::lend(lib.conn(), u"B2"_s, u"R1"_s, kDay);
    QCOMPARE(a.result.outcome, LendOutcome::QuotaFull);
    QVERIFY(a.reader);
    QCOMPARE(a.reader->held, qint16(1));
    // A reader's card in the book box: the reader it names.
    a = counter::lend(lib.conn(), u"R2"_s, u"R1"_s, kDay);
    QCOMPARE(a.result.outcome, LendOutcome::NoBook);
    QVERIFY(a.cardScanned);
    QCOMPARE(a.cardScanned->name, u"李四"_s);
    a = counter::lend(lib.conn(), u"X9"_s, u"R2"_s, kDay);
    QCOMPARE(a.result.outcome, LendOutcome::NoBook);
    QVERIFY(!a.cardScanned);
    // Withdrawn: the reason in the result.
    withdrawals::withdraw(lib.conn(), u"B2"_s, u"损坏"_s, {}, kDay);
    a = counter::lend(lib.conn(), u"B2"_s, u"R2"_s, kDay);
    QCOMPARE(lending::refusalText(a.result), u"该书已注销（损坏），不能借出"_s);
}

void TestCounter::returnAnswers()
{
    TestLibrary lib;
    shelf(lib);
    QCOMPARE(lending::lend(lib.conn(), u"B1"_s, u"R1"_s, kDay).outcome, lending::LendOutcome::Lent);
    counter::ReturnAnswer a = counter::giveBack(lib.conn(), u"B1"_s, kDay.addDays(3));
    QVERIFY(a.back);
    QCOMPARE(a.back->loan.readerNo, u"R1"_s);
    QVERIFY(a.reader);
    QCOMPARE(a.reader->held, qint16(0)); // as the return left them
    QCOMPARE(a.details, titles::copiesLine(lib.conn(), u"B1"_s)); // B1 has no details: its copies alone
    // Not lent: a book, a reader's card, or nothing at all.
    a = counter::giveBack(lib.conn(), u"B1"_s, kDay);
    QVERIFY(!a.back);
    QVERIFY(a.bookKnown);
    a = counter::giveBack(lib.conn(), u"R2"_s, kDay);
    QVERIFY(!a.back && !a.bookKnown);
    QVERIFY(a.cardScanned);
    QCOMPARE(a.cardScanned->no, u"R2"_s);
    a = counter::giveBack(lib.conn(), u"X9"_s, kDay);
    QVERIFY(!a.back && !a.bookKnown && !a.cardScanned);
}

QTEST_GUILESS_MAIN(TestCounter)
#include "test_counter.moc"
