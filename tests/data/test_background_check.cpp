// The full check of a library that runs in the background while the
// program opens: a close that lands just before the check's statement
// starts stops it rather than waiting for every page to be read.
#include "sqlite_check.h"
#include "testlibrary.h"

#include <QFile>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

class TestBackgroundCheck : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { SqliteBackgroundCheck::setBeforeStepHook({}); }
    void cancelJustBeforeTheStep_data();
    void cancelJustBeforeTheStep();
};

void TestBackgroundCheck::cancelJustBeforeTheStep_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("left to finish") << false;
    QTest::newRow("cancelled just before the step") << true;
}

void TestBackgroundCheck::cancelJustBeforeTheStep()
{
    QFETCH(bool, cancel);
    TestLibrary lib;
    // Enough rows that the check runs many times the few thousand steps
    // after which it looks whether it was cancelled.
    lib.exec(u"with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
             "insert into 书籍信息 select 'B' || i, '书名' || i, '文学', '作者', '出版社', '2001-01-01', "
             "'2020-01-01', '否' from n"_qs);

    std::atomic<bool> atStep{false};
    // The check waits at its step until the cancel has been asked for, so the
    // cancel lands in the window where SQLite would drop an interrupt.
    SqliteBackgroundCheck::setBeforeStepHook([&](const SqliteBackgroundCheck& c) {
        atStep = true;
        if (!cancel) return;
        for (int i = 0; i < 10000 && !c.cancelling(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    SqliteBackgroundCheck check(QFile::encodeName(lib.file()));
    while (!atStep) std::this_thread::yield();
    if (cancel) check.cancel();
    else check.wait();
    QVERIFY(check.done());
    if (cancel) {
        QCOMPARE(check.code(), SQLITE_INTERRUPT);
        QVERIFY(check.result().isEmpty());
    } else {
        QCOMPARE(check.code(), 0);
        QCOMPARE(check.result(), u"ok"_qs);
    }
}

QTEST_GUILESS_MAIN(TestBackgroundCheck)
#include "test_background_check.moc"
