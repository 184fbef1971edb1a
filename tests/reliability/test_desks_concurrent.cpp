// Eight desk processes lend and return at random on one library at once
// (the file, or the test cluster as a server suite): no book is ever lent
// twice, no reader goes above the quota, and every loan and return is whole.
#include "testlibrary.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// What a desk reported: a loan or a return that happened somewhere
// between t0 and t1 (nanoseconds of the shared monotonic clock).
struct Event {
    qint64 loan = 0;
    QString book, reader;
    qint64 t0 = 0, t1 = 0;
};

// The most windows [from, to) of one key that are open at one moment.
int mostAtOnce(QList<std::pair<qint64, qint64>> windows)
{
    QList<std::pair<qint64, int>> edges;
    for (const auto& [from, to] : windows)
        if (from < to) edges << std::pair{from, 1} << std::pair{to, -1};
    std::sort(edges.begin(), edges.end()); // a close (-1) before an open at the same moment
    int open = 0, most = 0;
    for (const auto& e : edges) most = std::max(most, open += e.second);
    return most;
}

} // namespace

class TestDesksConcurrent : public QObject {
    Q_OBJECT
private slots:
    void eightDesksAtRandom();
};

void TestDesksConcurrent::eightDesksAtRandom()
{
    const int quota = 2;
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, quota, 2);
    for (int i = 0; i < 5; ++i) lib.addReader(u"R%1"_s.arg(i), u"读者%1"_s.arg(i), u"学生"_s);
    for (int i = 0; i < 20; ++i) lib.addBook(u"B%1"_s.arg(i), u"书%1"_s.arg(i));

    // Everything out of step, in one statement: one snapshot on either engine.
    const QString outOfStep = u"select '书 ' || 书籍编号 from 借阅信息 group by 书籍编号 having count(*) > 1 "
                              "union all select '标记 ' || b.书籍编号 from 书籍信息 b where (b.是否被借出 = '是') <> "
                              "exists (select 1 from 借阅信息 l where l.书籍编号 = b.书籍编号) "
                              "union all select '读者 ' || r.读者编号 from 读者信息 r join 读者类别 c on c.种类名称 = r.读者类别 "
                              "where r.已借数量 > c.借书数量 or r.已借数量 <> "
                              "(select count(*) from 借阅信息 l where l.读者编号 = r.读者编号)"_s;

    std::vector<std::unique_ptr<QProcess>> desks;
    for (int i = 0; i < 8; ++i) {
        auto& p = desks.emplace_back(std::make_unique<QProcess>());
        p->setWorkingDirectory(lib.dir());
        p->start(QStringLiteral(DESK_DRIVER), {u"3000"_s});
        QVERIFY(p->waitForStarted());
    }
    // Watch the library while the desks work; the drivers stop by themselves.
    QStringList seen;
    int snapshots = 0;
    const QDeadlineTimer deadline(120000);
    auto running = [&] {
        return std::any_of(desks.begin(), desks.end(), [](auto& p) { return p->state() != QProcess::NotRunning; });
    };
    while (running()) {
        QVERIFY2(!deadline.hasExpired(), "the desks did not stop");
        try {
            const QString rows = dumpRows(lib.conn(), outOfStep);
            if (!rows.isEmpty()) seen << rows;
            ++snapshots;
        } catch (const DbError& e) {
            if (!e.isBusy()) throw; // the file's writers may keep a reader waiting too long
        }
        QTest::qWait(5);
    }

    QMap<qint64, Event> lent, returned;
    int busy = 0;
    for (auto& p : desks) {
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f[0] == "B") ++busy;
            if (f.size() != 6) continue;
            const Event e{f[1].toLongLong(), QString::fromUtf8(f[2]), QString::fromUtf8(f[3]), f[4].toLongLong(),
                          f[5].toLongLong()};
            QMap<qint64, Event>& into = f[0] == "L" ? lent : returned;
            QVERIFY2(!into.contains(e.loan), qPrintable(u"借阅编号 %1 出现两次"_s.arg(e.loan)));
            into.insert(e.loan, e);
        }
    }
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(u'\n')));

    // Every return took back a loan that was made, as it was made; every loan
    // not returned is still there, and nothing else.
    QStringList expected;
    for (const Event& e : lent) {
        if (const auto r = returned.constFind(e.loan); r != returned.cend()) {
            QCOMPARE(r->book, e.book);
            QCOMPARE(r->reader, e.reader);
        } else {
            expected << u"%1|%2|%3"_s.arg(e.loan).arg(e.book, e.reader);
        }
    }
    for (const Event& r : returned) QVERIFY2(lent.contains(r.loan), qPrintable(QString::number(r.loan)));
    QCOMPARE(lib.dump(u"select 借阅编号, 书籍编号, 读者编号 from 借阅信息 order by 借阅编号"_s), expected.join(u'\n'));

    // As the desks saw it: a loan surely held from the end of its lend to
    // the start of its return. No book in two such windows at once, no
    // reader in more than the quota.
    QMap<QString, QList<std::pair<qint64, qint64>>> byBook, byReader;
    for (const Event& e : lent) {
        const auto r = returned.constFind(e.loan);
        const std::pair<qint64, qint64> held{e.t1, r == returned.cend() ? std::numeric_limits<qint64>::max() : r->t0};
        byBook[e.book] << held;
        byReader[e.reader] << held;
    }
    for (auto b = byBook.cbegin(); b != byBook.cend(); ++b) QVERIFY2(mostAtOnce(b.value()) <= 1, qPrintable(b.key()));
    for (auto r = byReader.cbegin(); r != byReader.cend(); ++r)
        QVERIFY2(mostAtOnce(r.value()) <= quota, qPrintable(r.key()));

    const ProgramRun check = runProgram(QStringLiteral(LENDRA_ADMIN_PROGRAM), {u"check"_s}, lib.dir());
    QVERIFY2(check.code == 0, qPrintable(check.out));

    qInfo("%lld loans, %lld returns, %d busy, %d snapshots", qint64(lent.size()), qint64(returned.size()), busy,
          snapshots);
    QVERIFY2(lent.size() >= 8 && returned.size() >= 8, "the desks hardly worked");
}

QTEST_GUILESS_MAIN(TestDesksConcurrent)
#include "test_desks_concurrent.moc"
