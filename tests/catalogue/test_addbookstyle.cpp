// Adding a book category: the order of the checks, the duplicate, what is stored.
#include "all_screens.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Makes the database refuse the next new category as a duplicate although
// the screen's own check found none, as when another program added it meanwhile.
const QString kRaceTrigger = u"create temp trigger race before insert on 图书类别 when new.种类编号 = 'race' "
                             "begin insert into 图书类别 values (new.类别名称, 'other'); end"_qs;
} // namespace

// Works on a form with two fields: Text1 takes the name, Text2 the number. layout() looks at the
// screen as it opens; presses() runs once for each row of presses_data(), on a library that holds
// one category.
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
    Screen* s = screens::open(u"frmaddbookstyle"_qs);
    QVERIFY(s);
    QCOMPARE(s->windowTitle(), u"图书类别"_qs);
    QVERIFY(!(s->windowFlags() & Qt::WindowMaximizeButtonHint));
    auto* t1 = s->findChild<QLineEdit*>(u"Text1"_qs);
    auto* t2 = s->findChild<QLineEdit*>(u"Text2"_qs);
    // The pointers come first in the chain, so a missing field fails the check instead of being
    // read through null.
    QVERIFY(t1 && t2 && t1->text().isEmpty() && t2->text().isEmpty());
    QCOMPARE(s->findChild<QLabel*>(u"Label1"_qs)->text(), u"图书类别"_qs);
    QCOMPARE(s->findChild<QLabel*>(u"Label2"_qs)->buddy(), t2);
    auto* ok = s->findChild<QPushButton*>(u"Command1"_qs);
    QCOMPARE(ok->text(), u"确定"_qs);
    QVERIFY(ok->isDefault());
    QCOMPARE(tabOrder(t1, 4), (QStringList{u"Text1"_qs, u"Text2"_qs, u"Command1"_qs, u"Command2"_qs}));
}

void TestAddBookStyle::presses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("focus");    // after the last press; empty: not checked
    // Cleared after a duplicate; otherwise the typed text with its spaces.
    QTest::addColumn<QString>("nameAfter"); // Text1 after the last press
    QTest::addColumn<QString>("stored");    // rows added, "名称|编号"

    // The file holds 文学|01 already.
    const QString ok = u"P 添加图书类别成功！"_qs;
    const QString dup = u"W 图书类别重复！"_qs;
    QTest::newRow("name empty") << "" << "5" << 1 << QStringList{u"W 图书种类不能为空"_qs} << "Text1" << "" << "";
    QTest::newRow("both empty: only the name") << "" << "" << 1 << QStringList{u"W 图书种类不能为空"_qs} << "Text1" << ""
                                               << "";
    QTest::newRow("name of spaces") << "   " << "5" << 1 << QStringList{u"W 图书种类不能为空"_qs} << "Text1" << "   "
                                    << "";
    QTest::newRow("number of spaces") << u"科技"_qs << "  " << 1 << QStringList{u"W 种类编号不能为空"_qs} << "Text2"
                                      << u"科技"_qs << "";
    QTest::newRow("duplicate") << u"文学"_qs << "9" << 1 << QStringList{dup} << "Text1" << "" << "";
    QTest::newRow("duplicate with spaces") << u"  文学 "_qs << "9" << 1 << QStringList{dup} << "Text1" << "" << "";
    // Trimming applies to what is stored, not to the fields: the file gets 科技 and A-12 while Text1
    // keeps its three spaces.
    QTest::newRow("added trimmed") << u" 科技  "_qs << " A-12 " << 1 << QStringList{ok} << "" << u" 科技  "_qs
                                   << u"科技|A-12"_qs;
    // 文学 has the number 01 already. Two categories may share a number; the name is what must be
    // unique.
    QTest::newRow("shared number") << u"历史"_qs << "01" << 1 << QStringList{ok} << "" << u"历史"_qs << u"历史|01"_qs;
    // Here the number is the trigger's signal. It stores the same name with another number first,
    // so the screen's insert fails on the name. SQLite undoes the trigger's row with the failed
    // statement, hence nothing is stored.
    QTest::newRow("refused by the database") << u"历史"_qs << "race" << 1
                                             << QStringList{u"P[图书管理系统] “类别名称”与已有记录重复"_qs} << "" << u"历史"_qs
                                             << "";
    QTest::newRow("twice") << u"历史"_qs << "7" << 2 << QStringList{ok, dup} << "Text1" << "" << u"历史|7"_qs;
    // Pasted into a statement, either text would end its quotes early; handled as plain values,
    // both come back unchanged.
    const QString sql = u"x' or '1'='1"_qs, drop = u"'); drop table 图书类别; --"_qs;
    QTest::newRow("quotes and SQL") << sql << drop << 1 << QStringList{ok} << "" << sql << sql + u"|"_qs + drop;
    // A category name is a key: 64 characters, counted as characters.
    const QString big = u"𠀀"_qs + QString(63, u'长');
    // One character outside the BMP and 63 others: 65 UTF-16 units but 64 characters, so the limit
    // cannot be a plain comparison with QString::size().
    QTest::newRow("64 characters, non-BMP") << big << u"𠀁"_qs << 1 << QStringList{ok} << "" << big << big + u"|𠀁"_qs;
    QTest::newRow("65 characters") << big + u"长"_qs << "1" << 1
                                   << QStringList{u"W 类别名称最多 64 个字符，这里有 65 个。"_qs} << "Text1"
                                   << big + u"长"_qs << "";
    // Positions count from 1: 科 is the first character, the tab the second.
    QTest::newRow("tab") << u"科\t技"_qs << "1" << 1
                         << QStringList{u"W 类别名称中不能有控制字符：第 2 个字符是制表符（U+0009）。"_qs} << "Text1"
                         << u"科\t技"_qs << "";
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
    lib.addBookCategory(u"文学"_qs, u"01"_qs);
    MessageRecorder rec;
    Screen* s = screens::open(u"frmaddbookstyle"_qs);
    QVERIFY(s);
    auto* t1 = s->findChild<QLineEdit*>(u"Text1"_qs);
    auto* t2 = s->findChild<QLineEdit*>(u"Text2"_qs);
    t1->setText(name);
    t2->setText(number);
    if (number == u"race"_qs) lib.exec(kRaceTrigger);
    // Moves the focus off the text fields, so finding it on Text1 or Text2 later shows that the
    // screen put it there.
    s->findChild<QPushButton*>(u"Command1"_qs)->setFocus();
    for (int i = 0; i < presses; ++i) s->findChild<QPushButton*>(u"Command1"_qs)->click();

    QCOMPARE(boxes(rec), messages);
    if (!focus.isEmpty()) QCOMPARE(s->focusWidget()->objectName(), focus);
    QCOMPARE(t1->text(), nameAfter);
    QCOMPARE(t2->text(), number); // never emptied
    QVERIFY(screens::find(u"frmaddbookstyle"_qs) == s && s->isVisible());
    // 文学 was the first row put into the table and has rowid 1, so this leaves just the rows the
    // presses added. A second category set up above would need another limit.
    QCOMPARE(lib.dump(u"select * from 图书类别 where rowid > 1 order by rowid"_qs), stored);
}

QTEST_MAIN(TestAddBookStyle)
#include "test_addbookstyle.moc"
