// scripts/demo-desks: Ctrl-C, or closing both windows, stops the two desks
// and the throwaway PostgreSQL cluster under them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Waits up to ms for done() to hold.
template <class F>
bool within(int ms, F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QTest::qWait(100);
    }
    return true;
}
} // namespace

class TestDemoDesks : public QObject {
    Q_OBJECT
private slots:
    void stops_data();
    void stops();
};

void TestDemoDesks::stops_data()
{
    QTest::addColumn<bool>("interrupt"); // Ctrl-C; otherwise both windows close
    QTest::newRow("Ctrl-C") << true;
    QTest::newRow("both windows closed") << false;
}

void TestDemoDesks::stops()
{
    QFETCH(bool, interrupt);
    QTemporaryDir tmp;
    const QString state = tmp.filePath(u"desks"_s);
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The programs this test run built: no setup and no build inside a test.
    QDir build = QFileInfo(QStringLiteral(LENDRA_PROGRAM)).dir();
    build.cd(u"../.."_s);
    env.insert(u"LENDRA_DEMO_BUILD"_s, build.absolutePath());
    env.insert(u"LENDRA_DEMO_DESKS_DIR"_s, state);
    env.insert(u"LENDRA_DEMO_PASSWORD"_s, u"demo-secret"_s);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    script.setProcessEnvironment(env);
    script.setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, as a terminal gives it: Ctrl-C goes to the whole group.
    script.setChildProcessModifier([] { ::setpgid(0, 0); });
    script.start(u"bash"_s, {QStringLiteral(QT_TESTCASE_SOURCEDIR "/../scripts/demo-desks")});
    QVERIFY(script.waitForStarted());

    QString out;
    const QRegularExpression started(u"进程 (\\d+) (\\d+)"_s);
    QRegularExpressionMatch m;
    QVERIFY2(within(90000, [&] {
                 out += QString::fromUtf8(script.readAll());
                 m = started.match(out);
                 return m.hasMatch() || script.state() == QProcess::NotRunning;
             }),
             qPrintable(out));
    if (out.contains(u"PostgreSQL could not start"_s)) QSKIP("no PostgreSQL here");
    QVERIFY2(m.hasMatch(), qPrintable(out));
    const qint64 desk1 = m.captured(1).toLongLong(), desk2 = m.captured(2).toLongLong();
    QFile dirFile(state + u"/cluster/dir"_s);
    QVERIFY(dirFile.open(QIODevice::ReadOnly));
    const QString pgdir = QString::fromUtf8(dirFile.readAll()).trimmed();
    QFile pidFile(pgdir + u"/data/postmaster.pid"_s);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const qint64 postmaster = QString::fromUtf8(pidFile.readLine()).trimmed().toLongLong();
    QVERIFY(alive(desk1) && alive(desk2) && alive(postmaster));

    if (interrupt) {
        ::kill(-pid_t(script.processId()), SIGINT);
    } else {
        // A closed window ends its program.
        ::kill(pid_t(desk1), SIGTERM);
        QTest::qWait(300);
        QCOMPARE(script.state(), QProcess::Running); // one desk still open
        ::kill(pid_t(desk2), SIGTERM);
    }
    QVERIFY(script.waitForFinished(60000));
    out += QString::fromUtf8(script.readAll());
    QVERIFY2(!out.contains(u"No such file"_s), qPrintable(out));
    QVERIFY2(within(20000, [&] { return !alive(postmaster) && !alive(desk1) && !alive(desk2); }), qPrintable(out));
    QVERIFY(!QFileInfo::exists(pgdir));
}

QTEST_GUILESS_MAIN(TestDemoDesks)
#include "test_demo_desks.moc"
