// 系统设置's 测试连接 against a real Zebra server this test starts: the
// chosen catalogue answers, a port nobody listens on and a database the
// server does not have say why, all on the line under the list, with the
// window usable while the probe runs and nothing written.
#include "all_screens.h"
#include "frmsettings.h"
#include "screens.h"
#include "settings.h"
#include "statusline.h"
#include "testlibrary.h"
#include "testwidgets.h"
#include "zebrafixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSettingsTargets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        register_all_screens();
        zebra_ = std::make_unique<ZebraServer>();
        QVERIFY2(zebra_->ok(), qPrintable(zebra_->error()));
    }
    void cleanupTestCase() { zebra_.reset(); }
    void cleanup() { closeAllWindows(); }
    void testConnection_data();
    void testConnection();

private:
    std::unique_ptr<ZebraServer> zebra_;
};

void TestSettingsTargets::testConnection_data()
{
    QTest::addColumn<QString>("target"); // PORT stands for the server's port
    QTest::addColumn<bool>("typed");     // typed into the add box, else chosen in the list
    QTest::addColumn<bool>("answers");
    QTest::addColumn<QString>("says");
    QTest::newRow("Z39.50, chosen") << u"127.0.0.1:PORT/marc21 usmarc"_s << false << true << u"连接成功"_s;
    QTest::newRow("SRU, typed") << u"127.0.0.1:PORT/cnmarc sru"_s << true << true << u"连接成功"_s;
    QTest::newRow("no such database") << u"127.0.0.1:PORT/nothing usmarc"_s << false << false << u"连接失败"_s;
    QTest::newRow("nobody listens") << u"127.0.0.1:DEAD/marc21 usmarc"_s << false << false << u"连接失败"_s;
}

void TestSettingsTargets::testConnection()
{
    QFETCH(QString, target);
    QFETCH(bool, typed);
    QFETCH(bool, answers);
    QFETCH(QString, says);
    // Port 1 of the loopback: nothing of ours listens there.
    target.replace(u"PORT"_s, QString::number(zebra_->port())).replace(u"DEAD"_s, u"1"_s);
    TestLibrary lib;
    MessageRecorder rec;
    if (!typed) settings::set(lib.conn(), settings::kCatalogueTargets, target);
    auto* s = qobject_cast<frmsettings*>(screens::open(u"frmsettings"_s));
    QVERIFY(s);
    if (typed) s->findChild<QLineEdit*>(u"Text10"_s)->setText(target);
    else s->findChild<QListWidget*>(u"List1"_s)->setCurrentRow(0);
    const QString before = lib.dump(u"select * from 系统设置"_s);
    s->findChild<QPushButton*>(u"Command5"_s)->click();
    auto* line = s->findChild<StatusLine*>(u"lblTarget"_s);
    QVERIFY(s->testing());
    QVERIFY(line->text().startsWith(u"正在连接"_s));
    QVERIFY(QTest::qWaitFor([s] { return !s->testing(); }, frmsettings::kTestTimeoutMs + 5000));
    QVERIFY2(line->text().contains(says), qPrintable(line->text()));
    QCOMPARE(line->tone() == StatusLine::Tone::Normal, answers);
    QCOMPARE(lib.dump(u"select * from 系统设置"_s), before);
    QCOMPARE(rec.count(), 0);
}

QTEST_MAIN(TestSettingsTargets)
#include "test_settings_targets.moc"
