// 系统设置 and 借阅历史, the two screens of the history and the settings,
// driven by their controls.
#include "controls.h"
#include "all_screens.h"
#include "filechooser.h"
#include "history.h"
#include "module1.h"
#include "screen.h"
#include "screens.h"
#include "settings.h"
#include "statusline.h"
#include "testlibrary.h"
#include "values.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// One date serves as the lent, due and returned date, so a row's age is the same whichever of them
// a rule looks at. The name begins with an equals sign on purpose: historyScreen exports it to see
// how text that looks like a formula is written.
void addHistory(TestLibrary& lib, qint64 no, const QString& reader, const QString& lent)
{
    lib.exec(u"insert into 借阅历史 (借阅编号, 读者编号, 读者姓名, 书籍编号, 书名, 借书日期, 应还日期, 归还日期, 续借次数, "
             "借出经办, 归还经办) values (?, ?, '=名', 'B1', '书', ?, ?, ?, 0, 'a', 'b')"_s,
             {no, reader, lent, lent, lent});
}
} // namespace

// Qt Test runs the private slots: initTestCase once before the tests, cleanup after each test
// function and each data row. A slot ending in _data fills the table for the test of the same
// name. The tests build their own TestLibrary, so no stored setting passes from one to the next.
class TestFrmSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    // A failed check returns from the test at once, so what a test changed outside its library is
    // put back here rather than at its end.
    void cleanup()
    {
        // The hook that historyScreen sets refers to a local variable of that test and must not
        // outlive it.
        filechooser::setHook({});
        closeAllWindows();
        Module1::login_right = u"system"_s;
    }
    void typedControls();
    void systemChangesWhatItSet();
    void backToDefaults();
    void refusedValueWritesNothing_data();
    void refusedValueWritesNothing();
    void holdCounts_data();
    void holdCounts();
    void guestOnlyLooks();
    void historyScreen();
    void retentionAtLogin();
};

// Each setting has the control its values take, labelled with its name.
void TestFrmSettings::typedControls()
{
    TestLibrary lib;
    MessageRecorder rec;
    Screen* s = screens::open(u"frmsettings"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"系统设置"_s);
    QCOMPARE(child<QLabel>(s, "Label4")->text(), u"最多续借次数"_s);
    QCOMPARE(child<QLabel>(s, "Label4")->buddy(), child<QSpinBox>(s, "Spin4"));
    // Nothing is stored in the new library, so the numbers checked here are the defaults: 2
    // renewals, 3 holds and 3 days.
    QCOMPARE(child<QSpinBox>(s, "Spin4")->value(), 2);
    // The value for no limit is shown as words instead of a number; backToDefaults sets it as 0.
    QCOMPARE(child<QSpinBox>(s, "Spin5")->text(), u"一直保留"_s);
    QCOMPARE(child<QCheckBox>(s, "Check6")->text(), u"逾期时禁止借书"_s);
    QVERIFY(!child<QCheckBox>(s, "Check6")->isChecked());
    QCOMPARE(child<QCheckBox>(s, "Check8")->text(), u"周末闭馆"_s);
    QCOMPARE(child<QLabel>(s, "Label9")->text(), u"最多预约数"_s);
    QCOMPARE(child<QLabel>(s, "Label9")->buddy(), child<QSpinBox>(s, "Spin9"));
    QCOMPARE(child<QSpinBox>(s, "Spin9")->value(), 3);
    QCOMPARE(child<QLabel>(s, "Label10")->text(), u"预约保留天数"_s);
    QCOMPARE(child<QSpinBox>(s, "Spin10")->value(), 3);
    QCOMPARE(child<QLabel>(s, "Label11")->text(), u"读者证有效期"_s);
    QCOMPARE(child<QLabel>(s, "Label12")->buddy(), child<QListWidget>(s, "List1"));
    QCOMPARE(child<QPushButton>(s, "Command5")->text(), u"测试连接"_s);
    QVERIFY(child<QPushButton>(s, "Command1")->isDefault());
    // A spin box's own line edit takes the focus for it.
    QStringList order = tabOrder(child<QLineEdit>(s, "Text1"), 30);
    order.removeAll(u"qt_spinbox_lineedit"_s);
    QCOMPARE(order,
             (QStringList{u"Text1"_s, u"Text2"_s, u"Text3"_s, u"Spin4"_s, u"Spin5"_s, u"Check6"_s, u"Text7"_s,
                          u"Check8"_s, u"Spin9"_s, u"Spin10"_s, u"Text11"_s, u"List1"_s, u"Text10"_s, u"Command3"_s, u"Command4"_s, u"Command5"_s,
                          u"Text13"_s, u"Command1"_s, u"Command2"_s}));
    QCOMPARE(child<QLabel>(s, "Label13")->text(), u"中图法类别"_s);
    QCOMPARE(child<QLabel>(s, "Label13")->buddy(), child<QLineEdit>(s, "Text13"));
    QCOMPARE(rec.count(), 0);
}

void TestFrmSettings::systemChangesWhatItSet()
{
    TestLibrary lib;
    MessageRecorder rec;
    // A text another tool stored that the check box cannot show: kept while untouched.
    lib.exec(u"insert into 系统设置 values ('周末闭馆', '也许')"_s);
    // The catalogues are one setting, its entries parted by semicolons; the list shows one row for
    // each.
    settings::set(lib.conn(), settings::kCatalogueTargets, u"a.example:210/x usmarc;b.example:7090/y sru"_s);
    Screen* s = screens::open(u"frmsettings"_s);
    QVERIFY(s);
    auto* list = child<QListWidget>(s, "List1");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(1)->text(), u"b.example:7090/y sru"_s);
    // Loading alone must not count as a change, even with a stored text that the check box cannot
    // show.
    QVERIFY(!s->hasUnsavedChanges());
    // Another desk changes the phone meanwhile: saving here keeps it.
    settings::set(lib.conn(), settings::kPhone, u"010-1234"_s);
    // From here six settings are changed: the name, two numbers, one check box, the classes and
    // the catalogue list. Check8 and the phone are left alone.
    type(child<QLineEdit>(s, "Text1"), u"城东图书馆"_s);
    child<QSpinBox>(s, "Spin4")->setValue(5);
    child<QSpinBox>(s, "Spin5")->setValue(365);
    child<QCheckBox>(s, "Check6")->setChecked(true);
    child<QLineEdit>(s, "Text13")->setText(u"I=文学; TP=计算机"_s);
    // The list: one removed, one typed and added with Enter (not 确定).
    list->setCurrentRow(0);
    child<QPushButton>(s, "Command4")->click();
    auto* add = child<QLineEdit>(s, "Text10");
    type(add, u"c.example:210/z unimarc"_s);
    // Command1 is the default button, so Enter in this box could save and close the screen. The
    // empty list of messages below shows that it only added the line.
    QTest::keyClick(add, Qt::Key_Return);
    QCOMPARE(boxes(rec), QStringList{});
    QCOMPARE(list->count(), 2);
    // A line that is no catalogue is refused on the line below, not added.
    type(add, u"nohost"_s);
    child<QPushButton>(s, "Command3")->click();
    QCOMPARE(child<StatusLine>(s, "lblTarget")->tone(), StatusLine::Tone::Refusal);
    QCOMPARE(list->count(), 2);
    // The refused text is taken out again, so that the save below meets only accepted input.
    add->clear();
    QVERIFY(s->hasUnsavedChanges());
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(rec.lastText(), u"系统设置已保存"_s);
    // Eight rows result: the six changed settings, the 也许 that was never touched, and the phone
    // stored after the screen had opened. In the list a.example is gone and c.example follows
    // b.example, joined with a semicolon and a space.
    QCOMPARE(lib.dump(u"select 名称, 值 from 系统设置 order by 名称"_s),
             u"中图法类别|I=文学; TP=计算机\n借阅历史保留天数|365\n周末闭馆|也许\n图书馆名称|城东图书馆\n最多续借次数|5\n电话|010-1234\n"
             "编目目标|b.example:7090/y sru; c.example:210/z unimarc\n逾期时禁止借书|是"_s);
}

// Untouched controls write nothing, and 一直保留 is stored empty.
void TestFrmSettings::backToDefaults()
{
    TestLibrary lib;
    MessageRecorder rec;
    settings::set(lib.conn(), settings::kHistoryDays, u"30"_s);
    settings::set(lib.conn(), settings::kWeekendsClosed, u"是"_s);
    Screen* s = screens::open(u"frmsettings"_s);
    QCOMPARE(child<QSpinBox>(s, "Spin5")->value(), 30);
    QVERIFY(child<QCheckBox>(s, "Check8")->isChecked());
    // 0 is the spin box's value for keeping the history forever. Both controls start from stored
    // values, so this tests changing back, not merely leaving a default.
    child<QSpinBox>(s, "Spin5")->setValue(0);
    child<QCheckBox>(s, "Check8")->setChecked(false);
    child<QPushButton>(s, "Command1")->click();
    QCOMPARE(lib.dump(u"select 名称, 值 from 系统设置 order by 名称"_s), u"借阅历史保留天数|\n周末闭馆|否"_s);
    // The emptied row must also read back as no limit, otherwise the history would be cut although
    // the screen says it is kept.
    QVERIFY(!settings::historyDays(lib.conn()));
}

// box names the line edit that gets the bad text, and says is a piece of the message expected for
// it.
void TestFrmSettings::refusedValueWritesNothing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    // The form of the date is right, but February has no 30th day, so checking the pattern alone
    // would let it through.
    QTest::newRow("闭馆日期") << u"Text7"_s << u"2027-02-30"_s << u"闭馆日期"_s;
    // The first pair is good and the second is not: one bad pair refuses the whole text, and the
    // message names the class at fault.
    QTest::newRow("中图法类别, no class") << u"Text13"_s << u"I=文学; Y=外国"_s
                                     << u"“中图法类别”中“Y”不是中图法的基本大类（或 T 类的二级类）"_s;
    QTest::newRow("中图法类别, no sign") << u"Text13"_s << u"I文学"_s << u"应写成“类号=图书类别”"_s;
}

void TestFrmSettings::refusedValueWritesNothing()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, says);
    TestLibrary lib;
    MessageRecorder rec;
    Screen* s = screens::open(u"frmsettings"_s);
    // A valid change goes along with the bad one. If the screen wrote each value as soon as it was
    // checked, this name would be stored and the count of 0 below would fail.
    child<QLineEdit>(s, "Text1")->setText(u"城东"_s);
    child<QLineEdit>(s, box.toLatin1().constData())->setText(text);
    child<QPushButton>(s, "Command1")->click();
    QVERIFY2(rec.lastText().contains(says), qPrintable(rec.lastText()));
    // The cursor goes to the control that was refused, not to the first one changed.
    QCOMPARE(s->focusWidget(), child<QLineEdit>(s, box.toLatin1().constData()));
    QCOMPARE(lib.count(u"系统设置"_s), 0);
    QVERIFY(s->isVisible());
    QVERIFY(s->hasUnsavedChanges());
}

// Each row runs one spin box through opening, typing and saving. In the first, nothing is stored,
// 3 is shown, 5 is typed, and the table then holds 最多预约数|5.
void TestFrmSettings::holdCounts_data()
{
    QTest::addColumn<QString>("spin");
    QTest::addColumn<QString>("stored"); // before the screen opens; empty: no row
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("typed");
    QTest::addColumn<QString>("refusal"); // empty: saved
    QTest::addColumn<QString>("after");
    QTest::newRow("最多预约数 saved") << u"Spin9"_s << QString() << 3 << 5 << QString() << u"最多预约数|5"_s;
    QTest::newRow("预约保留天数 saved") << u"Spin10"_s << QString() << 3 << 7 << QString() << u"预约保留天数|7"_s;
    // The spin box itself must accept 0, or the refusal on saving could not be reached. With no
    // row before and none written, the dump is empty, which equals a null QString.
    QTest::newRow("最多预约数 0") << u"Spin9"_s << QString() << 3 << 0 << u"“最多预约数”应是 1 到 32767 之间的整数"_s << QString();
    // The 2 stored beforehand is still there after the refusal, so a refused save neither
    // overwrites nor deletes it.
    QTest::newRow("预约保留天数 0") << u"Spin10"_s << u"2"_s << 2 << 0 << u"“预约保留天数”应是 1 到 32767 之间的整数"_s
                                    << u"预约保留天数|2"_s;
    // A stored text another tool wrote that does not read shows the default
    // it is used as, and is kept while untouched.
    QTest::newRow("stored text kept") << u"Spin9"_s << u"abc"_s << 3 << 3 << QString() << u"最多预约数|abc"_s;
    // -1 can be read as a number but is below 1, so the default 3 is shown. Typing 4 is a real
    // change and replaces the stored text.
    QTest::newRow("stored negative replaced") << u"Spin10"_s << u"-1"_s << 3 << 4 << QString() << u"预约保留天数|4"_s;
}

// 最多预约数 and 预约保留天数 are counts from 1; 0 is refused when saved, with
// its reason, and nothing is written.
void TestFrmSettings::holdCounts()
{
    QFETCH(QString, spin);
    QFETCH(QString, stored);
    QFETCH(int, shown);
    QFETCH(int, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, after);
    TestLibrary lib;
    MessageRecorder rec;
    const QString name = spin == u"Spin9"_s ? settings::kMaxHolds : settings::kHoldDays;
    // Plain SQL puts the text in exactly as given, including ones that are no valid count.
    if (!stored.isEmpty()) lib.exec(u"insert into 系统设置 values (?, ?)"_s, {name, stored});
    Screen* s = screens::open(u"frmsettings"_s);
    auto* box = child<QSpinBox>(s, spin.toLatin1().constData());
    QCOMPARE(box->value(), shown);
    box->setValue(typed);
    child<QPushButton>(s, "Command1")->click();
    // There is exactly one message either way: P marks the notice after saving, W the warning with
    // the reason.
    QCOMPARE(boxes(rec), QStringList{(refusal.isEmpty() ? u"P[图书管理系统] 系统设置已保存"_s : u"W[图书管理系统] "_s + refusal)});
    QCOMPARE(lib.dump(u"select 名称, 值 from 系统设置 order by 名称"_s), after);
    // Saving closes the screen; a refusal leaves it open for correction.
    QCOMPARE(s->isVisible(), !refusal.isEmpty());
    // The refused count keeps the focus, to be typed again.
    if (!refusal.isEmpty()) QVERIFY(s->focusWidget() == box || box->isAncestorOf(s->focusWidget()));
}

void TestFrmSettings::guestOnlyLooks()
{
    TestLibrary lib;
    settings::set(lib.conn(), settings::kLibraryName, u"城东图书馆"_s);
    Module1::login_right = u"guest"_s;
    Screen* s = screens::open(u"frmsettings"_s);
    // The right is put back straight after opening, so the checks below show that the controls
    // were locked by the right held when the screen opened.
    Module1::login_right = u"system"_s;
    QCOMPARE(child<QLineEdit>(s, "Text1")->text(), u"城东图书馆"_s);
    // Line edits and spin boxes are read-only rather than disabled, so their text can still be
    // selected and copied. Check boxes have no such state and are disabled.
    for (const char* box : {"Text1", "Text2", "Text3", "Text7"}) QVERIFY(child<QLineEdit>(s, box)->isReadOnly());
    for (const char* spin : {"Spin4", "Spin5", "Spin9", "Spin10"}) QVERIFY(child<QSpinBox>(s, spin)->isReadOnly());
    for (const char* check : {"Check6", "Check8"}) QVERIFY(!child<QCheckBox>(s, check)->isEnabled());
    for (const char* button : {"Command1", "Command3", "Command4"}) QVERIFY(!child<QPushButton>(s, button)->isEnabled());
    QVERIFY(child<QPushButton>(s, "Command5")->isEnabled()); // trying a catalogue writes nothing
    s->close();
}

void TestFrmSettings::historyScreen()
{
    TestLibrary lib;
    MessageRecorder rec;
    Module1::login_right = u"guest"_s; // both rights may look
    addHistory(lib, 1, u"R1"_s, u"2027-01-01"_s);
    addHistory(lib, 2, u"R2"_s, u"2027-02-01"_s);
    addHistory(lib, 3, u"R1"_s, u"2027-03-01"_s);
    Screen* s = screens::open(u"frmhistory"_s);
    QVERIFY(s);
    auto* grid = child<QTableWidget>(s, "DataGrid1");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 0)->text(), u"3"_s); // newest first
    QCOMPARE(child<QLabel>(s, "Label5")->text(), u"共 3 条借阅历史"_s);

    type(child<QLineEdit>(s, "Text1"), u"R1"_s);
    // The month and day have one digit on purpose. R1 has loans of 2027-01-01 and 2027-03-01, and
    // only the later one is from 2027-2-1 on. Compared as plain text, 2027-03-01 would sort before
    // 2027-2-1 and no row would be left.
    child<QLineEdit>(s, "Text3")->setText(u"2027-2-1"_s);
    QTest::keyClick(child<QLineEdit>(s, "Text3"), Qt::Key_Return); // Enter queries
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(child<QLabel>(s, "Label5")->text(), u"共 1 条借阅历史"_s);

    // An impossible date is refused before the query runs, so the grid keeps its one row from the
    // query before.
    child<QLineEdit>(s, "Text4")->setText(u"2027-02-30"_s);
    child<QPushButton>(s, "Command1")->click();
    QVERIFY2(rec.lastText().contains(u"日期格式不正确"_s), qPrintable(rec.lastText()));
    QCOMPARE(grid->rowCount(), 1);
    child<QLineEdit>(s, "Text4")->clear();

    const QString file = lib.dir() + u"/h.csv"_s;
    // The hook answers in place of the file dialog, which would otherwise wait for a user.
    filechooser::setHook([&](filechooser::Mode, const QString&, const QString&) { return file; });
    child<QPushButton>(s, "Command2")->click();
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the three bytes of the UTF-8 byte order mark, by which spreadsheets
    // recognise the encoding; mid(3) skips them before the text is compared.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString csv = QString::fromUtf8(bytes.mid(3));
    QVERIFY2(csv.startsWith(u"借阅编号,读者编号"_s), qPrintable(csv));
    // The rows shown, the name guarded against a spreadsheet's formulas.
    QVERIFY2(csv.contains(u"3,R1,'=名,B1"_s), qPrintable(csv));
    // Two line ends mean the heading and one loan: the export follows the filter, not the whole
    // history of three.
    QCOMPARE(csv.count(u"\r\n"_s), 2);
}

void TestFrmSettings::retentionAtLogin()
{
    TestLibrary lib;
    const QDate today = QDate::currentDate();
    // The two loans lie on either side of the limit of 30 days set below: one 31 days old, one
    // exactly 30.
    addHistory(lib, 1, u"R1"_s, values::formatDate(today.addDays(-31)));
    addHistory(lib, 2, u"R2"_s, values::formatDate(today.addDays(-30)));
    QVERIFY(logIn(u"admin"_s, u"secret"_s));
    QCOMPARE(lib.count(u"借阅历史"_s, u"读者编号 = ''"_s), 0); // kept forever by default
    settings::set(lib.conn(), settings::kHistoryDays, u"30"_s);
    QVERIFY(logIn(u"admin"_s, u"secret"_s));
    // Logging in applies the limit. The loan of 31 days keeps its row but loses the reader's
    // number and name; the one of exactly 30 days is still within the limit and stays whole.
    QCOMPARE(lib.dump(u"select 借阅编号, 读者编号, 读者姓名 from 借阅历史 order by 1"_s), u"1||\n2|R2|=名"_s);
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the moc output
// has to be included below for it to link.
QTEST_MAIN(TestFrmSettings)
#include "test_frmsettings.moc"
