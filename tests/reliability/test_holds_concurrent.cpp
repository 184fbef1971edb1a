// Holds raced by desk processes at once (the file, or the test cluster as a
// server suite): desks returning copies of a title with one waiting hold
// at once keep exactly one copy for it; a return racing a cancel never keeps a
// copy for the cancelled hold, and the copy goes to the next in the queue.
#include "holds.h"
#include "lending.h"
#include "settings.h"
#include "testlibrary.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

class TestHoldsConcurrent : public QObject {
    Q_OBJECT
private slots:
    void twoReturnsOneHold();
    void returnRacesCancel();
};

namespace {
constexpr int kTitles = 40;
constexpr int kCopies = 3; // and as many desks returning them
const QDate kDay(2027, 3, 1);

void readers(TestLibrary& lib)
{
    lib.addBookCategory(u"文学"_s);
    lib.addReaderCategory(u"教师"_s, 500, 4);
    // Each desk's copies out with a reader of their own: the desks share no row but the holds'.
    for (const char* r : {"L0", "L1", "L2", "W1", "W2"}) lib.addReader(QString::fromLatin1(r), u"读者"_s, u"教师"_s);
    settings::set(lib.conn(), settings::kMaxHolds, u"100"_s);
}

void lendOut(TestLibrary& lib, const QString& book, int desk = 0)
{
    QCOMPARE(lending::lend(lib.conn(), book, u"L%1"_s.arg(desk), kDay).outcome, lending::LendOutcome::Lent);
}

// Starts one desk per argument list (as many actions each) and lets them
// take each action together; returns their output lines.
QStringList race(TestLibrary& lib, const std::vector<QStringList>& desks)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    for (const QStringList& args : desks) {
        auto& p = procs.emplace_back(std::make_unique<QProcess>());
        p->setWorkingDirectory(lib.dir());
        p->start(QStringLiteral(HOLD_DRIVER), args);
        if (!p->waitForStarted()) return {u"failed: not started"_s};
    }
    QStringList out;
    const auto line = [&](QProcess& p) {
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000)) return false;
        out << QString::fromUtf8(p.readLine()).trimmed();
        return true;
    };
    for (auto& p : procs)
        if (!line(*p)) return {u"failed: not ready"_s};
    for (qsizetype step = 1; step < desks.front().size(); ++step) {
        // Written through to every desk before any is waited for.
        for (auto& p : procs) p->write("go\n");
        for (auto& p : procs) p->waitForBytesWritten(30000);
        for (auto& p : procs)
            if (!line(*p)) return {u"failed: "_s + QString::fromUtf8(p->readAllStandardError())};
    }
    for (auto& p : procs) {
        p->closeWriteChannel();
        if (!p->waitForFinished(30000) || p->exitCode() != 0) out << u"failed: "_s + QString::fromUtf8(p->readAllStandardError());
    }
    return out;
}

void checkPasses(TestLibrary& lib)
{
    const ProgramRun check = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_s}, lib.dir());
    QVERIFY2(check.code == 0, qPrintable(check.out));
}
} // namespace

void TestHoldsConcurrent::twoReturnsOneHold()
{
    TestLibrary lib;
    readers(lib);
    // Desk d returns copy d of every title, all in the same order.
    std::vector<QStringList> desks(kCopies, QStringList{u"return"_s});
    for (int k = 0; k < kTitles; ++k) {
        for (int d = 0; d < kCopies; ++d) {
            const QString book = u"%1-%2"_s.arg(k).arg(d);
            lib.addBook(book, u"书%1"_s.arg(k));
            lendOut(lib, book, d);
            desks[d] << book;
        }
        QCOMPARE(holds::place(lib.conn(), u"W1"_s, u"%1-0"_s.arg(k)).outcome, holds::PlaceOutcome::Placed);
    }
    const QStringList out = race(lib, desks);
    QVERIFY2(!out.join(u'\n').contains(u"failed"_s), qPrintable(out.join(u'\n')));
    int kept = 0;
    for (const QString& l : out)
        if (l.startsWith(u"R "_s) && l.split(u' ').value(2) != u"0"_s) ++kept;
    QCOMPARE(kept, kTitles);
    // Each hold keeps exactly one of its title's two copies; the other is on the shelf, free.
    QCOMPARE(lib.count(u"预约"_s, u"状态 = '到书'"_s), kTitles);
    QCOMPARE(lib.dump(u"select count(distinct 书籍编号) from 预约 where 状态 = '到书'"_s), QString::number(kTitles));
    QCOMPARE(lib.count(u"借阅信息"_s), 0);
    checkPasses(lib);
}

void TestHoldsConcurrent::returnRacesCancel()
{
    TestLibrary lib;
    readers(lib);
    QStringList returns{u"return"_s}, cancels{u"cancel"_s};
    for (int k = 0; k < kTitles; ++k) {
        const QString book = u"C%1"_s.arg(k);
        lib.addBook(book, u"书%1"_s.arg(k));
        lendOut(lib, book);
        const holds::PlaceResult h1 = holds::place(lib.conn(), u"W1"_s, book, QDateTime(kDay, QTime(8, 0)));
        QCOMPARE(holds::place(lib.conn(), u"W2"_s, book, QDateTime(kDay, QTime(9, 0))).outcome,
                 holds::PlaceOutcome::Placed);
        returns << book;
        cancels << QString::number(h1.holdId);
    }
    const QStringList out = race(lib, {returns, cancels});
    QVERIFY2(!out.join(u'\n').contains(u"failed"_s), qPrintable(out.join(u'\n')));
    // Every first hold cancelled, every copy kept for the second reader, whichever came first.
    QCOMPARE(lib.count(u"预约"_s, u"读者编号 = 'W1' and 状态 = '取消'"_s), kTitles);
    QCOMPARE(lib.dump(u"select count(*) from 预约 where 读者编号 = 'W2' and 状态 = '到书' and 书籍编号 = "
                      "(select c.书籍编号 from 书目复本 c where c.书目编号 = 预约.书目编号)"_s),
             QString::number(kTitles));
    for (int k = 0; k < kTitles; ++k) {
        const std::optional<holds::Kept> kept = holds::keptFor(lib.conn(), u"C%1"_s.arg(k));
        QVERIFY(kept);
        QCOMPARE(kept->readerNo, u"W2"_s);
    }
    checkPasses(lib);
}

QTEST_GUILESS_MAIN(TestHoldsConcurrent)
#include "test_holds_concurrent.moc"
