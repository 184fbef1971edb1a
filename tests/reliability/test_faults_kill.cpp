// Killed at any moment, a lending or a return leaves the file in step.
#include "admin.h"
#include "module1.h"
#include "testlibrary.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

class TestFaultsKill : public QObject {
    Q_OBJECT
private slots:
    void killedDuringLendingAndReturns();
};

void TestFaultsKill::killedDuringLendingAndReturns()
{
    TestLibrary lib;
    lib.addReaderCategory(u"学生"_s, 3, 2);
    for (int i = 0; i < 5; ++i) lib.addReader(u"R%1"_s.arg(i), u"读者%1"_s.arg(i), u"学生"_s);
    for (int i = 0; i < 20; ++i) lib.addBook(u"B%1"_s.arg(i), u"书%1"_s.arg(i));
    Module1::db_conn.close(); // the driver alone uses the file

    QRandomGenerator rng(20261222);
    int operations = 0;
    for (int kill = 0; kill < 30; ++kill) {
        QProcess driver;
        driver.setWorkingDirectory(lib.dir());
        driver.start(QStringLiteral(CRASH_DRIVER), {});
        QVERIFY(driver.waitForStarted());
        // Wait for the first finished operation, then a random moment more.
        QVERIFY2(driver.waitForReadyRead(10000), qPrintable(QString::fromUtf8(driver.readAllStandardError())));
        QTest::qWait(int(rng.bounded(1, 60)));
        ::kill(pid_t(driver.processId()), SIGKILL);
        QVERIFY(driver.waitForFinished(10000));
        operations += int(driver.readAllStandardOutput().count('\n'));

        // The next opening rolls an interrupted transaction back.
        const admin::CheckReport r = admin::check(lib.file());
        QVERIFY2(r.ok(), qPrintable(r.integrity + u'\n' + r.problems.join(u'\n')));
    }
    QVERIFY2(operations >= 30, qPrintable(QString::number(operations)));
    Module1::db_conn.open(Module1::connectionText());
}

QTEST_GUILESS_MAIN(TestFaultsKill)
#include "test_faults_kill.moc"
