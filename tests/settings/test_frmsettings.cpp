// 图书馆设置 and 借阅历史, the two screens of the history and the settings,
// driven by their controls.
#include "controls.h"
#include "all_screens.h"
#include "filechooser.h"
#include "history.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "settings.h"
#include "testlibrary.h"
#include "values.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {
void addHistory(TestLibrary& lib, qint64 no, const QString& reader, const QString& lent)
{
    lib.exec(u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, "
             "借出经办, 归还经办) values (?, ?, '=名', 'B1', '书', ?, ?, ?, 0, 'a', 'b')"_qs,
             {no, reader, lent, lent, lent});
}
} // namespace

class TestFrmSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void cleanup() { filechooser::setHook({}); }
    void systemChangesWhatItTyped();
    void refusedValueWritesNothing();
    void guestOnlyLooks();
    void historyScreen();
    void retentionAtLogin();
};

void TestFrmSettings::systemChangesWhatItTyped()
{
    TestLibrary lib;
    MessageRecorder rec;
    Screen* s = screens::open(u"frmsettings"_qs);
    QVERIFY(s);
    QCOMPARE(child<QLabel>(s, "Label4")->buddy(), child<QLineEdit>(s, "Text4"));
    QCOMPARE(child<QLabel>(s, "Label4")->text(), u"最多续借次数"_qs);
    QCOMPARE(child<QLineEdit>(s, "Text4")->text(), u"2"_qs);
    QVERIFY(child<QPushButton>(s, "Command1")->isDefault());
    // Another desk changes the phone meanwhile: saving here keeps it.
    settings::set(lib.conn(), settings::kPhone, u"010-1234"_qs);
    type(child<QLineEdit>(s, "Text1"), u"城东图书馆"_qs);
    child<QLineEdit>(s, "Text4")->setText(u" 05 "_qs);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.lastText(), u"图书馆设置已保存"_qs);
    QCOMPARE(lib.dump(u"select 名称, 值 from 系统设置 order by 名称"_qs),
             u"图书馆名称|城东图书馆\n最多续借次数|5\n电话|010-1234"_qs);
}

void TestFrmSettings::refusedValueWritesNothing()
{
    TestLibrary lib;
    MessageRecorder rec;
    Screen* s = screens::open(u"frmsettings"_qs);
    child<QLineEdit>(s, "Text1")->setText(u"城东"_qs);
    child<QLineEdit>(s, "Text5")->setText(u"0"_qs);
    child<QPushButton>(s, "Command1")->click();
    QVERIFY2(rec.lastText().contains(u"借阅历史保留天数"_qs), qPrintable(rec.lastText()));
    QCOMPARE(lib.count(u"系统设置"_qs), 0);
    QVERIFY(s->isVisible());
    QVERIFY(s->hasUnsavedChanges());
}

void TestFrmSettings::guestOnlyLooks()
{
    TestLibrary lib;
    settings::set(lib.conn(), settings::kLibraryName, u"城东图书馆"_qs);
    Module1::login_right = u"guest"_qs;
    Screen* s = screens::open(u"frmsettings"_qs);
    QCOMPARE(child<QLineEdit>(s, "Text1")->text(), u"城东图书馆"_qs);
    for (const char* box : {"Text1", "Text2", "Text3", "Text4", "Text5"}) QVERIFY(child<QLineEdit>(s, box)->isReadOnly());
    QVERIFY(!child<QPushButton>(s, "Command1")->isEnabled());
}

void TestFrmSettings::historyScreen()
{
    TestLibrary lib;
    MessageRecorder rec;
    Module1::login_right = u"guest"_qs; // both rights may look
    addHistory(lib, 1, u"R1"_qs, u"2027-01-01"_qs);
    addHistory(lib, 2, u"R2"_qs, u"2027-02-01"_qs);
    addHistory(lib, 3, u"R1"_qs, u"2027-03-01"_qs);
    Screen* s = screens::open(u"frmhistory"_qs);
    QVERIFY(s);
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 0)->text(), u"3"_qs); // newest first
    QCOMPARE(child<QLabel>(s, "Label5")->text(), u"共 3 条借阅历史"_qs);

    type(child<QLineEdit>(s, "Text1"), u"R1"_qs);
    child<QLineEdit>(s, "Text3")->setText(u"2027-2-1"_qs);
    QTest::keyClick(child<QLineEdit>(s, "Text3"), Qt::Key_Return); // Enter queries
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(child<QLabel>(s, "Label5")->text(), u"共 1 条借阅历史"_qs);

    child<QLineEdit>(s, "Text4")->setText(u"2027-02-30"_qs);
    child<QPushButton>(s, "Command1")->click();
    QVERIFY2(rec.lastText().contains(u"日期格式不正确"_qs), qPrintable(rec.lastText()));
    QCOMPARE(grid->rowCount(), 1);
    child<QLineEdit>(s, "Text4")->clear();

    const QString file = lib.dir() + u"/h.csv"_qs;
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return file; });
    child<QPushButton>(s, "Command2")->click();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    QVERIFY2(csv.startsWith(u"借阅编号,读者编号"_qs), qPrintable(csv));
    // The rows shown, the name guarded against a spreadsheet's formulas.
    QVERIFY2(csv.contains(u"3,R1,'=名,B1"_qs), qPrintable(csv));
    QCOMPARE(csv.count(u"\r\n"_qs), 2);
}

void TestFrmSettings::retentionAtLogin()
{
    TestLibrary lib;
    const QDate today = QDate::currentDate();
    addHistory(lib, 1, u"R1"_qs, values::formatDate(today.addDays(-31)));
    addHistory(lib, 2, u"R2"_qs, values::formatDate(today.addDays(-30)));
    QVERIFY(logIn(u"admin"_qs, u"secret"_qs));
    QCOMPARE(lib.count(u"借阅历史"_qs, u"读者编号 = ''"_qs), 0); // kept forever by default
    settings::set(lib.conn(), settings::kHistoryDays, u"30"_qs);
    QVERIFY(logIn(u"admin"_qs, u"secret"_qs));
    QCOMPARE(lib.dump(u"select 借阅编号, 读者编号, 读者姓名 from 借阅历史 order by 1"_qs), u"1||\n2|R2|=名"_qs);
}

QTEST_MAIN(TestFrmSettings)
#include "test_frmsettings.moc"
