// Who else holds a file: the processes that have it open, and whether one
// of them holds its lock (as every connection to a library does).
#include "fileholders.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// Another program holding `file`: `how` is "open" (a plain descriptor) or
// "locked" (a shared flock, as a connection keeps). It runs until killed.
struct Holder {
    QProcess p;
    Holder(const QString& how, const QString& file)
    {
        const QString script = u"echo ready; exec sleep 60"_qs;
        if (how == u"open"_qs)
            p.start(u"sh"_qs, {u"-c"_qs, u"exec 3<\"$1\"; "_qs + script, u"sh"_qs, file});
        else
            p.start(u"flock"_qs, {u"-s"_qs, file, u"sh"_qs, u"-c"_qs, script});
    }
    bool ready()
    {
        return p.waitForStarted() && p.waitForReadyRead(10000) && p.readAll().startsWith("ready");
    }
    ~Holder()
    {
        p.kill();
        p.waitForFinished();
    }
};
} // namespace

class TestFileHolders : public QObject {
    Q_OBJECT
private slots:
    void holders_data();
    void holders();
    void ownDescriptorsAreNotOthers();
};

void TestFileHolders::holders_data()
{
    QTest::addColumn<QString>("how"); // none, missing, open, locked
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("held");
    QTest::newRow("nobody") << u"none"_qs << false << false;
    QTest::newRow("no such file") << u"missing"_qs << false << false;
    // An idle program keeps its file open without a lock the probe sees.
    QTest::newRow("open, no lock") << u"open"_qs << true << false;
    QTest::newRow("open and locked") << u"locked"_qs << true << true;
}

void TestFileHolders::holders()
{
    QFETCH(QString, how);
    QFETCH(bool, listed);
    QFETCH(bool, held);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_qs);
    if (how != u"missing"_qs) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    std::unique_ptr<Holder> other;
    if (how == u"open"_qs || how == u"locked"_qs) {
        other = std::make_unique<Holder>(how, file);
        QVERIFY(other->ready());
    }
    const QStringList users = fileholders::processesUsing(file);
    QCOMPARE(!users.isEmpty(), listed);
    if (listed) {
        // Each holder named with its number, so the user knows which to close.
        const QString pid = QString::number(other->p.processId());
        QVERIFY2(users.join(u' ').contains(u"（进程 "_qs + pid + u"）"_qs), qPrintable(users.join(u' ')));
    }
    QCOMPARE(fileholders::heldOpen(file), held);
    const fileholders::OpenProbe probe(file);
    QCOMPARE(probe.held(), held);
}

// The process asking is never one of the others, whatever it has open.
void TestFileHolders::ownDescriptorsAreNotOthers()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lendra.mdb"_qs);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.write("x");
    f.flush();
    QVERIFY(fileholders::processesUsing(file).isEmpty());
    QVERIFY(!fileholders::heldOpen(file));
}

QTEST_GUILESS_MAIN(TestFileHolders)
#include "test_fileholders.moc"
