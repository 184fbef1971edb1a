// Adding a book category: the order of the checks, the duplicate, what is stored.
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
// Makes the database refuse the next new category as a duplicate although
// the screen's own check found none, as when another program added it meanwhile.
const QString kRaceTrigger = u"create temp trigger race before insert on 图书类别 when new.种类编号 = 'race' "
                             "begin insert into 图书类别 values (new.类别名称, 'other'); end"_s;
} // namespace

// Checks the category screen by filling in its name and number, pressing the button and comparing
// messages, focus, entries and stored rows. presses_data() holds the cases and presses() plays
// each one in a fresh library that already has one category, while layout() looks at the untouched
// screen. Together the rows show that the name is the key and must be unique, whereas the number
// only has to be filled in.
class TestAddBookStyle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { register_all_screens(); }
    void layout();
    void presses_data();
    void presses();
};

void TestAddBookStyle::layout()
{
    TestLibrary lib;
    Screen* s = screens::open(u"frmaddbookstyle"_s);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"图书类别"_s);
    QVERIFY(!(s->windowFlags() & Qt::WindowMaximizeButtonHint));
    auto* t1 = s->findChild<QLineEdit*>(u"Text1"_s);
    auto* t2 = s->findChild<QLineEdit*>(u"Text2"_s);
    // The two pointers are tested first, so a missing field fails the check instead of being
    // dereferenced.
    QVERIFY(t1 && t2 && t1->text().isEmpty() && t2->text().isEmpty());
    QCOMPARE(s->findChild<QLabel*>(u"Label1"_s)->text(), u"图书类别"_s);
    QCOMPARE(s->findChild<QLabel*>(u"Label2"_s)->buddy(), t2);
    auto* ok = s->findChild<QPushButton*>(u"Command1"_s);
    QCOMPARE(ok->text(), u"确定"_s);
    QVERIFY(ok->isDefault());
    QCOMPARE(tabOrder(t1, 4), (QStringList{u"Text1"_s, u"Text2"_s, u"Command1"_s, u"Command2"_s}));
}

void TestAddBookStyle::presses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");    // after the last press; empty: not checked
    QTest::addColumn<QString>("nameAfter"); // Text1 after the last press
    QTest::addColumn<QString>("stored");    // rows added, "名称|编号"

    // The file holds 文学|01 already.
    const QString ok = u"P 添加图书类别成功！"_s;
    const QString dup = u"W 图书类别重复！"_s;
    QTest::newRow("name empty") << "" << "5" << 1 << QStringList{u"W 图书种类不能为空"_s} << "Text1" << "" << "";
    // With both entries wrong there is one message, so the name is checked before the number and
    // the first failure ends the press.
    QTest::newRow("both empty: only the name") << "" << "" << 1 << QStringList{u"W 图书种类不能为空"_s} << "Text1" << ""
                                               << "";
    // Spaces count as empty, yet the entry is left as typed; only a duplicate clears it.
    QTest::newRow("name of spaces") << "   " << "5" << 1 << QStringList{u"W 图书种类不能为空"_s} << "Text1" << "   "
                                    << "";
    QTest::newRow("number of spaces") << u"科技"_s << "  " << 1 << QStringList{u"W 种类编号不能为空"_s} << "Text2"
                                      << u"科技"_s << "";
    // The number differs from the stored 01, so the name alone makes this a duplicate.
    QTest::newRow("duplicate") << u"文学"_s << "9" << 1 << QStringList{dup} << "Text1" << "" << "";
    QTest::newRow("duplicate with spaces") << u"  文学 "_s << "9" << 1 << QStringList{dup} << "Text1" << "" << "";
    // Only the stored values are trimmed: the row holds 科技 and A-12, while Text1 keeps its outer
    // spaces.
    QTest::newRow("added trimmed") << u" 科技  "_s << " A-12 " << 1 << QStringList{ok} << "" << u" 科技  "_s
                                   << u"科技|A-12"_s;
    // Number 01 already belongs to 文学, and two categories may share one.
    QTest::newRow("shared number") << u"历史"_s << "01" << 1 << QStringList{ok} << "" << u"历史"_s << u"历史|01"_s;
    QTest::newRow("refused by the database") << u"历史"_s << "race" << 1
                                             << QStringList{u"P[图书管理系统] “类别名称”与已有记录重复"_s} << "" << u"历史"_s
                                             << "";
    // The first press adds the row, the second finds it: two messages, one row, and Text1 emptied.
    QTest::newRow("twice") << u"历史"_s << "7" << 2 << QStringList{ok, dup} << "Text1" << "" << u"历史|7"_s;
    const QString sql = u"x' or '1'='1"_s, drop = u"'); drop table 图书类别; --"_s;
    QTest::newRow("quotes and SQL") << sql << drop << 1 << QStringList{ok} << "" << sql << sql + u"|"_s + drop;
    // A category name is a key: 64 characters, counted as characters.
    const QString big = u"𠀀"_s + QString(63, u'长');
    // 1 + 63 characters are exactly the 64 allowed, though they take 65 UTF-16 units because the
    // first lies beyond the BMP. The next row adds one character and is refused.
    QTest::newRow("64 characters, non-BMP") << big << u"𠀁"_s << 1 << QStringList{ok} << "" << big << big + u"|𠀁"_s;
    QTest::newRow("65 characters") << big + u"长"_s << "1" << 1
                                   << QStringList{u"W 类别名称最多 64 个字符，这里有 65 个。"_s} << "Text1"
                                   << big + u"长"_s << "";
    // The tab stands inside the name, where trimming cannot remove it, so the entry is refused and
    // not altered.
    QTest::newRow("tab") << u"科\t技"_s << "1" << 1
                         << QStringList{u"W 类别名称中不能有控制字符：第 2 个字符是制表符（U+0009）。"_s} << "Text1"
                         << u"科\t技"_s << "";
}

void TestAddBookStyle::presses()
{
    QFETCH(QString, name);
    QFETCH(QString, number);
    QFETCH(int, presses);
    QFETCH(QStringList, messages);
    QFETCH(QString, focus);
    QFETCH(QString, nameAfter);
    QFETCH(QString, stored);
    TestLibrary lib;
    // The first row of an empty table gets rowid 1, which the final query skips.
    lib.addBookCategory(u"文学"_s, u"01"_s);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddbookstyle"_s);
    QVERIFY(s);
    auto* t1 = s->findChild<QLineEdit*>(u"Text1"_s);
    auto* t2 = s->findChild<QLineEdit*>(u"Text2"_s);
    t1->setText(name);
    t2->setText(number);
    // Only the number 'race' sets the trigger off. It inserts the same name with the number
    // 'other', so it does not fire for its own row, and the screen's insert then breaks the key.
    // The failed statement is undone together with the trigger's row, so no row is expected.
    if (number == u"race"_s) lib.exec(kRaceTrigger);
    // Keeps the focus off both entries, so that the screen has to move it to the one at fault.
    s->findChild<QPushButton*>(u"Command1"_s)->setFocus();
    for (int i = 0; i < presses; ++i) s->findChild<QPushButton*>(u"Command1"_s)->click();

    QCOMPARE(boxes(rec), messages);
    // Rows with an empty focus column skip this check, namely those that end in success or in the
    // database's refusal.
    if (!focus.isEmpty()) QCOMPARE(s->focusWidget()->objectName(), focus);
    QCOMPARE(t1->text(), nameAfter);
    QCOMPARE(t2->text(), number); // never emptied
    QVERIFY(screens::find(u"frmaddbookstyle"_s) == s && s->isVisible());
    // Shows just the rows the presses added, as name and number joined by "|"; empty when the
    // press was refused.
    QCOMPARE(lib.dump(u"select * from 图书类别 where rowid > 1 order by rowid"_s), stored);
}

QTEST_MAIN(TestAddBookStyle)
#include "test_addbookstyle.moc"
