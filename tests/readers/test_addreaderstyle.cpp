// Adding a reader category: the order of the checks, the duplicate, the
// 16-bit numbers and what is stored.
#include "all_screens.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The database refuses the category as a duplicate although the screen's
// own check found none, as when another program added it meanwhile.
const QString kRaceTrigger = u"create temp trigger race before insert on 读者类别 when new.借书数量 = 999 "
                             "begin insert into 读者类别 values (new.种类名称, 1, 1, 1); end"_s;
} // namespace

// layout() checks the screen as opened; presses() takes one row of presses_data() at a time, with
// a fresh library and screen, and checks boxes, focus, fields and stored rows.
class TestAddReaderStyle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void layout();
    void presses_data();
    void presses();
};

// Runs on a library to which no category was added: unlike adding a reader, this screen needs none
// to be there first.
void TestAddReaderStyle::layout()
{
    TestLibrary lib;
    Screen* s = screens::open(u"frmaddreaderstyle"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"添加读者类别"_s);
    QVERIFY(!(s->windowFlags() & Qt::WindowMaximizeButtonHint));
    // The same caption appears in the empty and range messages about Text4, so a change here has
    // to be made there too.
    QCOMPARE(s->findChild<QLabel*>(u"Label4"_s)->text(), u"有限期限"_s);
    QCOMPARE(s->findChild<QLabel*>(u"Label4"_s)->buddy(), s->findChild<QLineEdit*>(u"Text4"_s));
    QVERIFY(s->findChild<QPushButton*>(u"Command1"_s)->isDefault());
    QCOMPARE(tabOrder(s->findChild<QLineEdit*>(u"Text1"_s), 6),
             (QStringList{u"Text1"_s, u"Text2"_s, u"Text3"_s, u"Text4"_s, u"Command1"_s, u"Command2"_s}));
}

// The rows fix the order of the checks. With everything empty only the name is reported, and a
// duplicate name with the quota "x" gives just the duplicate box, so the name is looked up before
// the numbers are parsed.
void TestAddReaderStyle::presses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quota");
    // Fractions are rounded before the range is tested: 2.4 becomes 2, 2.5 becomes 3, -2.5 becomes
    // -3, and -32768.5 would become -32769 and is refused. 1e3 is refused for its form, although
    // 1000 would fit.
    QTest::addColumn<QString>("weeks");
    QTest::addColumn<QString>("validity");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");     // after the last press; empty: not checked
    // Emptied by a duplicate only; after success or another refusal the name stays as typed,
    // spaces included.
    QTest::addColumn<QString>("nameAfter"); // Text1 after the last press
    // Name, quota, period and validity joined by |, after trimming and rounding: " 5 ", "2.4" and
    // "-3" are stored as 5|2|-3.
    QTest::addColumn<QString>("stored");    // the rows added, as the file holds them

    const QString ok = u"P 添加读者类别成功！"_s;
    const QString dup = u"W 读者类别重复！"_s;
    // Takes the caption of the refused box. Words, exponents, full-width digits and values outside
    // 16 bits share this one message, while an empty box has its own.
    auto range = [](const QString& box) { return u"W %1必须是 -32768 到 32767 之间的整数"_s.arg(box); };
    auto row = [](const char* name) { return &QTest::newRow(name); };
    // The file holds the category 学生.
    *row("all empty: only the name") << "" << "" << "" << "" << 1 << QStringList{u"W 读者种类不能为空"_s} << "Text1"
                                     << "" << "";
    *row("name of spaces") << "  " << "1" << "1" << "1" << 1 << QStringList{u"W 读者种类不能为空"_s} << "Text1"
                           << "  " << "";
    *row("quota of spaces") << u"教师"_s << "  " << "" << "" << 1 << QStringList{u"W 借书数量不能为空"_s} << "Text2"
                            << u"教师"_s << "";
    *row("period empty") << u"教师"_s << "1" << "" << "" << 1 << QStringList{u"W 借书期限不能为空"_s} << "Text3"
                         << u"教师"_s << "";
    *row("validity empty") << u"教师"_s << "1" << "1" << " " << 1 << QStringList{u"W 有限期限不能为空"_s} << "Text4"
                           << u"教师"_s << "";
    *row("duplicate") << u"学生"_s << "1" << "1" << "1" << 1 << QStringList{dup} << "Text1" << "" << "";
    *row("duplicate with spaces, before the numbers") << u" 学生  "_s << "x" << "1" << "1" << 1 << QStringList{dup}
                                                      << "Text1" << "" << "";
    *row("added trimmed, fraction rounded, negative kept")
        << u" 教师 "_s << " 5 " << "2.4" << "-3" << 1 << QStringList{ok} << "" << u" 教师 "_s << u"教师|5|2|-3"_s;
    *row("halves away from zero, 0 kept") << u"教师"_s << "2.5" << "-2.5" << "0" << 1 << QStringList{ok} << ""
                                          << u"教师"_s << u"教师|3|-3|0"_s;
    *row("range ends") << u"教师"_s << "-32768" << "32767" << "+7" << 1 << QStringList{ok} << "" << u"教师"_s
                       << u"教师|-32768|32767|7"_s;
    *row("quota out of range") << u"教师"_s << "32768" << "1" << "1" << 1 << QStringList{range(u"借书数量"_s)}
                               << "Text2" << u"教师"_s << "";
    *row("rounds out of range") << u"教师"_s << "1" << "-32768.5" << "1" << 1 << QStringList{range(u"借书期限"_s)}
                                << "Text3" << u"教师"_s << "";
    *row("exponent") << u"教师"_s << "1" << "1e3" << "1" << 1 << QStringList{range(u"借书期限"_s)} << "Text3"
                     << u"教师"_s << "";
    *row("full-width digits") << u"教师"_s << "1" << "1" << u"２５"_s << 1 << QStringList{range(u"有限期限"_s)}
                              << "Text4" << u"教师"_s << "";
    *row("a word") << u"教师"_s << u"五"_s << "1" << "1" << 1 << QStringList{range(u"借书数量"_s)} << "Text2"
                   << u"教师"_s << "";
    *row("twice") << u"教师"_s << "1" << "2" << "3" << 2 << QStringList{ok, dup} << "Text1" << ""
                  << u"教师|1|2|3"_s;
    *row("refused by the database") << u"教师"_s << "999" << "1" << "1" << 1
                                    << QStringList{u"P[图书管理系统] “种类名称”与已有记录重复"_s} << "" << u"教师"_s
                                    << "";
    // The single quote would end a quoted SQL literal early if the name were pasted into the
    // statement. The row expects the whole text back as the stored name.
    const QString sql = u"a' or 1=1; drop table 读者类别; --"_s;
    *row("quotes and SQL") << sql << "1" << "1" << "1" << 1 << QStringList{ok} << "" << sql << sql + u"|1|1|1"_s;
    // One character outside the BMP plus 63 others are 64 characters in 65 UTF-16 units. Accepting
    // it while refusing one more shows that characters are counted.
    const QString big = u"𠀀"_s + QString(63, u'类');
    *row("64 characters, non-BMP") << big << "1" << "1" << "1" << 1 << QStringList{ok} << "" << big << big + u"|1|1|1"_s;
    *row("65 characters") << big + u"类"_s << "1" << "1" << "1" << 1
                          << QStringList{u"W 种类名称最多 64 个字符，这里有 65 个。"_s} << "Text1" << big + u"类"_s << "";
}

// Types the row's values, presses Command1 the given number of times, and then compares what the
// user sees with what the table holds.
void TestAddReaderStyle::presses()
{
    QFETCH(QString, name);
    QFETCH(QString, quota);
    QFETCH(QString, weeks);
    QFETCH(QString, validity);
    QFETCH(int, presses);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    QFETCH(QString, nameAfter);
    QFETCH(QString, stored);
    TestLibrary lib;
    // The category that the duplicate rows run into, also when typed with spaces around it.
    lib.addReaderCategory(u"学生"_s, 5, 4);
    // Fires for a quota of 999, a value the screen's range check lets through. The row it inserts
    // has the quota 1, so it does not fire again, but it takes the name and makes the screen's
    // insert fail.
    lib.exec(kRaceTrigger);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddreaderstyle"_s);
    QVERIFY(s);
    auto text = [s](const char* n) { return s->findChild<QLineEdit*>(QString::fromLatin1(n)); };
    text("Text1")->setText(name);
    text("Text2")->setText(quota);
    text("Text3")->setText(weeks);
    text("Text4")->setText(validity);
    // The button gets the focus first, so that finding it on Text1 to Text4 later proves that the
    // screen moved it there.
    s->findChild<QPushButton*>(u"Command1"_s)->setFocus();
    for (int i = 0; i < presses; ++i) s->findChild<QPushButton*>(u"Command1"_s)->click();

    // Compares the whole list, so an extra box fails the row just as a missing or different one
    // does.
    QCOMPARE(boxes(rec), messages);
    if (!focus.isEmpty()) QCOMPARE(s->focusWidget()->objectName(), focus);
    QCOMPARE(text("Text1")->text(), nameAfter);
    // The numbers stay as typed.
    QCOMPARE(text("Text2")->text(), quota);
    // The rounded value goes to the table and not back into the box: "2.4" is still shown after 2
    // was stored.
    QCOMPARE(text("Text3")->text(), weeks);
    QCOMPARE(text("Text4")->text(), validity);
    // Neither success nor refusal closes the screen or replaces it by another instance.
    QVERIFY(screens::find(u"frmaddreaderstyle"_s) == s && s->isVisible());
    // Leaves out the category the test put in. In the 999 row an empty result also shows that the
    // trigger's own row was undone with the failed insert.
    QCOMPARE(lib.dump(u"select * from 读者类别 where 种类名称 <> '学生' order by rowid"_s), stored);
}

QTEST_MAIN(TestAddReaderStyle)
#include "test_addreaderstyle.moc"
