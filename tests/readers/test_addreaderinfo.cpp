// Adding a reader: the two lists, the order of the checks, the date test,
// the duplicate, and the row written.
#include "all_screens.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The database refuses the reader as a duplicate although the screen's own
// check found none, as when another program added it meanwhile.
const QString kRaceTrigger = u"create temp trigger race before insert on 读者信息 when new.读者姓名 = 'race' "
                             "begin insert into 读者信息 values ('x', new.读者编号, '', '', '', '', '', "
                             "'2001-01-01', 0); end"_s;

// It lies below -1 so that a row can ask for an empty category table apart from a row that just
// picks nothing. Both leave Combo1 at -1, and presses() compares against that.
const int kNoCategories = -2; // the category table is emptied before the screen opens
} // namespace

// Both tests open the screen against a TestLibrary of their own. presses() runs once per row of
// presses_data(), so a row depends on nothing an earlier one stored.
class TestAddReaderInfo : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots; screens::open() below looks the screens up by
    // name.
    void initTestCase() { register_all_screens(); }
    void layout();
    void presses_data();
    void presses();
};

void TestAddReaderInfo::layout()
{
    TestLibrary lib;
    // The categories go in before the screen opens, since the list is checked right afterwards
    // without any refresh. They are expected in the order added, 教师 at index 1.
    lib.addReaderCategory(u"学生"_s, 5, 4);
    lib.addReaderCategory(u"教师"_s, 10, 8);
    Screen* s = screens::open(u"frmaddreaderinfo"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"添加读者信息"_s);
    QVERIFY(!(s->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(s->findChild<QGroupBox*>(u"Frame1"_s)->title(), u"读者信息"_s);
    QVERIFY(s->findChild<QGroupBox*>(u"Frame2"_s)->isAncestorOf(s->findChild<QPushButton*>(u"Command1"_s)));
    auto* c1 = s->findChild<QComboBox*>(u"Combo1"_s);
    auto* c2 = s->findChild<QComboBox*>(u"Combo2"_s);
    QVERIFY(!c1->isEditable() && !c2->isEditable());
    QCOMPARE(c1->count(), 2);
    QCOMPARE(c1->itemText(1), u"教师"_s);
    // Nothing is picked at the start, in either list, so a user can reach the state of the "no
    // category" row by just pressing Command1.
    QCOMPARE(c1->currentIndex(), -1);
    QCOMPARE(c2->count(), 2);
    QCOMPARE(c2->itemText(0), u"男"_s);
    QCOMPARE(c2->itemText(1), u"女"_s);
    QCOMPARE(c2->currentIndex(), -1);
    QCOMPARE(s->findChild<QLabel*>(u"Label8"_s)->buddy(), s->findChild<QLineEdit*>(u"Text6"_s));
    QVERIFY(s->findChild<QPushButton*>(u"Command1"_s)->isDefault());
    // The order does not follow the numbers in the names: Text6, the date, comes second, and Text5
    // comes before Text3. The 10 matches the ten names listed.
    QCOMPARE(tabOrder(c1, 10), (QStringList{u"Combo1"_s, u"Text6"_s, u"Text1"_s, u"Combo2"_s, u"Text2"_s,
                                            u"Text5"_s, u"Text3"_s, u"Text4"_s, u"Command1"_s, u"Command2"_s}));
}

// A press reports just the first check that fails. Read together, the rows fix the order category,
// name, number, date: with the last three empty only the name is named, and with number and date
// empty only the number.
void TestAddReaderInfo::presses_data()
{
    QTest::addColumn<int>("category"); // item picked in Combo1; -1 none
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    // Optional, unlike the category: -1 is accepted and stored as an empty field, 0 is stored as 男
    // and 1 as 女.
    QTest::addColumn<int>("sex"); // item picked in Combo2; -1 none
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("presses");
    // One entry per box, in order: a letter for the kind, a space, the text. Refused input gives
    // W; success and the refusal by the database both give P.
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");       // after the last press; empty: not checked
    // A duplicate empties Text2. The other outcomes, success among them, leave it exactly as
    // typed, outer spaces included.
    QTest::addColumn<QString>("numberAfter"); // Text2 after the last press
    // Fields are joined by | in column order, so the number is the second and the date the eighth.
    // Empty means that the press added no reader.
    QTest::addColumn<QString>("stored");      // the rows added, as the file holds them

    const QString ok = u"P 添加读者信息成功！"_s;
    const QString date = u"W 请按照yyyy-mm-dd格式输入日期"_s;
    const QString dup = u"W 读者编号重复！"_s;
    const QString pick = u"W 请选择读者种类"_s;
    // Returns a pointer because a plain auto return type would drop the reference newRow() gives,
    // and QTestData cannot be copied. The rows dereference it and stream their values in column
    // order.
    auto row = [](const char* name) { return &QTest::newRow(name); };
    // The file holds the categories 学生 and 教师 and reader R001 张三.
    // Address and phone are typed as " 路 1 号 " and "123".
    *row("no category: nothing else tested") << -1 << "" << "" << -1 << "" << "" << 1 << QStringList{pick}
                                             << "Combo1" << "" << "";
    *row("empty category table") << kNoCategories << u"李四"_s << "R2" << 0 << "2003-02-03" << "" << 1
                                 << QStringList{pick} << "Combo1" << "R2" << "";
    *row("name, number, date empty: only the name") << 0 << "" << "" << -1 << "" << "" << 1
                                                    << QStringList{u"W 读者姓名不能为空"_s} << "Text1" << "" << "";
    *row("name of spaces") << 0 << "   " << "R2" << -1 << "2003-02-03" << "" << 1
                           << QStringList{u"W 读者姓名不能为空"_s} << "Text1" << "R2" << "";
    *row("number of spaces") << 0 << u"李四"_s << "  " << -1 << "" << "" << 1
                             << QStringList{u"W 读者编号不能为空"_s} << "Text2" << "  " << "";
    *row("date empty") << 0 << u"李四"_s << "R2" << -1 << "" << "" << 1 << QStringList{date} << "Text6" << "R2" << "";
    *row("30 February") << 0 << u"李四"_s << "R2" << -1 << "2003-02-30" << "" << 1 << QStringList{date} << "Text6"
                        << "R2" << "";
    *row("time of day") << 0 << u"李四"_s << "R2" << -1 << "2003-02-03 10:00" << "" << 1 << QStringList{date}
                        << "Text6" << "R2" << "";
    *row("duplicate") << 0 << u"李四"_s << "R001" << -1 << "2003-02-03" << "" << 1 << QStringList{dup} << "Text2"
                      << "" << "";
    *row("duplicate with spaces") << 0 << u"李四"_s << " R001  " << -1 << "2003-02-03" << "" << 1
                                  << QStringList{dup} << "Text2" << "" << "";
    *row("added trimmed, other date form") << 1 << u" 李四 "_s << " R2 " << 1 << " 2003/2/3 " << u" 工厂 "_s << 1
                                           << QStringList{ok} << "" << " R2 "
                                           << u"李四|R2|女|教师|工厂|路 1 号|123|2003-02-03|0"_s;
    *row("sex not picked, same name as another reader")
        << 0 << u"张三"_s << "R2" << -1 << "2003-2-3" << "" << 1 << QStringList{ok} << "" << "R2"
        << u"张三|R2||学生||路 1 号|123|2003-02-03|0"_s;
    *row("twice") << 0 << u"李四"_s << "R2" << 0 << "2003-02-03" << "" << 2 << QStringList{ok, dup} << "Text2" << ""
                  << u"李四|R2|男|学生||路 1 号|123|2003-02-03|0"_s;
    *row("refused by the database") << 0 << "race" << "R2" << 0 << "2003-02-03" << "" << 1
                                    << QStringList{u"P[图书管理系统] “读者编号”与已有记录重复"_s} << "" << "R2" << "";
    // Holds both kinds of quote and a statement that drops the very table read back at the end. It
    // has to come back unchanged as name and unit, which shows that the text is stored as data.
    const QString sql = u"x\" or \"1\"=\"1'; drop table 读者信息; --"_s;
    *row("quotes and SQL") << 0 << sql << u"R'2"_s << 0 << "2003-02-03" << sql << 1 << QStringList{ok} << ""
                           << u"R'2"_s << sql + u"|R'2|男|学生|"_s + sql + u"|路 1 号|123|2003-02-03|0"_s;
    // 999 characters plus one outside the BMP make 1,000 characters but 1,001 UTF-16 units. This
    // is accepted, and one more 名 is refused as 1,001, so the limit counts characters and not
    // QString::size().
    const QString big = QString(999, u'名') + u"𠀀"_s;
    *row("1,000 characters, non-BMP") << 0 << big << u"𠀁"_s << 0 << "2003-02-03" << big << 1 << QStringList{ok} << ""
                          << u"𠀁"_s << big + u"|𠀁|男|学生|"_s + big + u"|路 1 号|123|2003-02-03|0"_s;
    *row("1,001 characters") << 0 << big + u"名"_s << "R2" << 0 << "2003-02-03" << "" << 1
                             << QStringList{u"W 读者姓名最多 1000 个字符，这里有 1001 个。"_s} << "Text1" << "R2" << "";
    *row("number of 65 characters") << 0 << u"李四"_s << QString(65, u'R') << 0 << "2003-02-03" << "" << 1
                                    << QStringList{u"W 读者编号最多 64 个字符，这里有 65 个。"_s} << "Text2"
                                    << QString(65, u'R') << "";
    *row("escape sequence") << 0 << u"李四"_s << "R2" << 0 << "2003-02-03" << u"\x1b[2J工厂"_s << 1
                            << QStringList{u"W 工作单位中不能有控制字符：第 1 个字符是转义符（U+001B）。"_s} << "Text3"
                            << "R2" << "";
}

void TestAddReaderInfo::presses()
{
    QFETCH(int, category);
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(int, sex);
    QFETCH(QString, date);
    QFETCH(QString, unit);
    QFETCH(int, presses);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    QFETCH(QString, numberAfter);
    QFETCH(QString, stored);
    TestLibrary lib;
    // With the table left empty Combo1 has nothing to pick, and the press must end in the same
    // warning as no pick at all.
    if (category != kNoCategories) {
        lib.addReaderCategory(u"学生"_s, 5, 4);
        lib.addReaderCategory(u"教师"_s, 10, 8);
    }
    // The reader that the duplicate rows collide with. The name 张三 is also used by a row with
    // another number, which must be accepted: only the number has to be unique.
    lib.addReader(u"R001"_s, u"张三"_s, u"学生"_s);
    // For the name 'race' the trigger first inserts a row with the same number, named 'x' so that
    // it does not fire again, and the screen's own insert then fails. A temp trigger exists only
    // on the connection that created it, so the screen has to work on that one.
    lib.exec(kRaceTrigger);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddreaderinfo"_s);
    QVERIFY(s);
    auto text = [s](const char* n) { return s->findChild<QLineEdit*>(QString::fromLatin1(n)); };
    auto* c1 = s->findChild<QComboBox*>(u"Combo1"_s);
    // -1 and kNoCategories both skip this and keep the list as it opened.
    if (category >= 0) c1->setCurrentIndex(category);
    s->findChild<QComboBox*>(u"Combo2"_s)->setCurrentIndex(sex);
    text("Text1")->setText(name);
    text("Text2")->setText(number);
    text("Text3")->setText(unit);
    // The rows that store a reader expect "路 1 号": outer spaces are trimmed, inner ones stay.
    text("Text4")->setText(u" 路 1 号 "_s);
    text("Text5")->setText(u"123"_s);
    text("Text6")->setText(date);
    // click() does not move the focus. Starting from the button means that a field found focused
    // afterwards was focused by the screen.
    s->findChild<QPushButton*>(u"Command1"_s)->setFocus();
    // In the "twice" row the first press adds R2 and the second finds it there, giving the success
    // box, then the duplicate box.
    for (int i = 0; i < presses; ++i) s->findChild<QPushButton*>(u"Command1"_s)->click();

    QCOMPARE(boxes(rec), messages);
    if (!focus.isEmpty()) QCOMPARE(s->focusWidget()->objectName(), focus);
    QCOMPARE(text("Text2")->text(), numberAfter);
    // Everything else stays as it was.
    QCOMPARE(text("Text1")->text(), name);
    QCOMPARE(text("Text6")->text(), date);
    // Maps kNoCategories to -1, the index of a list without a pick.
    QCOMPARE(c1->currentIndex(), category >= 0 ? category : -1);
    QVERIFY(screens::find(u"frmaddreaderinfo"_s) == s && s->isVisible());
    // R001 was added by the test itself and is left out. After the 'race' row nothing may remain,
    // so the trigger's 'x' row has to be undone together with the failed insert.
    QCOMPARE(lib.dump(u"select * from 读者信息 where 读者编号 <> 'R001' order by rowid"_s), stored);
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAddReaderInfo)
#include "test_addreaderinfo.moc"
