// Hostile and unusual texts typed into every input of every screen are
// stored and found literally, and every table survives them.
#include "controls.h"
#include "admin.h"
#include "all_screens.h"
#include "module1.h"
#include "password.h"
#include "recordgrid.h"
#include "screen.h"
#include "screens.h"
#include "schema.h"
#include "testlibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// setText replaces whatever the field held, so a screen can be filled again without clearing it
// first.
void type(Screen* s, const char* name, const QString& text) { child<QLineEdit>(s, name)->setText(text); }
void click(Screen* s, const char* name) { child<QAbstractButton>(s, name)->click(); }
// Chooses an item as a user would. setCurrentIndex does not emit activated, so it is emitted by
// hand for screens that react to that signal. A missing item ends the run: index -1 would only
// clear the choice and let the test go on with nothing picked.
void pick(Screen* s, const char* name, const QString& item)
{
    auto* c = child<QComboBox>(s, name);
    const int i = c->findText(item, Qt::MatchExactly);
    if (i < 0) qFatal("no item in %s", name);
    c->setCurrentIndex(i);
    emit c->activated(i);
}
// Stored data is shown as it is: no label of a screen reads its text as markup.
void expectPlainLabels(Screen* s)
{
    for (QLabel* l : s->findChildren<QLabel*>())
        if (l->textFormat() != Qt::PlainText)
            qFatal("label %s on %s may show markup", qPrintable(l->objectName()), qPrintable(s->objectName()));
}
// Deletes an open instance first, so nothing typed or listed earlier is carried over. Pointers to
// the former instance are dead afterwards, which is why the test assigns w anew each time.
Screen* fresh(const QString& name)
{
    if (Screen* old = screens::find(name)) delete old;
    Screen* s = screens::open(name);
    if (!s) qFatal("cannot open %s", qPrintable(name));
    expectPlainLabels(s);
    return s;
}
int gridRows(Screen* s) { return child<RecordGrid>(s, "DataGrid1")->model()->rowCount(); }
} // namespace

class TestLiteralInput : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all rows, as screens are later opened by name alone.
    void initTestCase() { register_all_screens(); }
    void everyScreen_data();
    void everyScreen();
};

// Each text goes through the whole chain of screens in a library of its own. The 64-character row
// is 63 characters plus one outside the BMP: 64 code points but 65 QChars, so a limit of 64
// counted in QChars would cut it.
void TestLiteralInput::everyScreen_data()
{
    QTest::addColumn<QString>("s");
    QTest::newRow("or") << u"' OR '1'='1"_s;
    QTest::newRow("drop") << u"x'); DROP TABLE 书籍信息;--"_s;
    QTest::newRow("quotes and patterns") << u"50%_\"引号\"'%"_s;
    // The longest text every input takes: a book number's 64 characters.
    QTest::newRow("64 characters") << QString(63, u'籍') + u"𠀀"_s;
    // Three characters, each a surrogate pair, so six QChars; cutting between the halves of a pair
    // would corrupt the text.
    QTest::newRow("non-BMP") << u"𠀀𪚥😀"_s;
    QTest::newRow("markup") << u"<b>三国</b><br>演义"_s;
}

// The order of the screens matters, since each works on what the earlier ones stored: categories
// before the book and the reader, both before the loan, the loan before its return. The account
// and its password come last.
void TestLiteralInput::everyScreen()
{
    QFETCH(QString, s);
    TestLibrary lib;
    MessageRecorder rec;
    // Compares the whole text of the last message. A mismatch returns from the lambda only, so the
    // test runs on with the failure recorded.
    auto expectLast = [&](const QString& text) {
        QVERIFY2(rec.lastText() == text, qPrintable(rec.texts().join(u" | ").left(400)));
    };

    Screen* w = fresh(u"frmaddbookstyle"_s);
    type(w, "Text1", s);
    type(w, "Text2", s);
    click(w, "Command1");
    expectLast(u"添加图书类别成功！"_s);

    w = fresh(u"frmaddreaderstyle"_s);
    type(w, "Text1", s);
    // The name takes the text under test; the other three inputs take numbers.
    type(w, "Text2", u"3"_s);
    type(w, "Text3", u"2"_s);
    type(w, "Text4", u"1"_s);
    click(w, "Command1");
    expectLast(u"添加读者类别成功！"_s);

    w = fresh(u"frmaddbookinfo"_s);
    for (const char* t : {"Text1", "Text2", "Text3", "Text4"}) type(w, t, s);
    // Typed into the combo box rather than picked from its list; it must equal the category stored
    // by the first screen.
    child<QComboBox>(w, "Combo1")->setEditText(s);
    type(w, "Text5", u"2001-01-01"_s);
    type(w, "Text6", u"2020-02-02"_s);
    click(w, "Command1");
    expectLast(u"添加书籍信息成功！"_s);
    QCOMPARE(lib.dump(u"select * from 书籍信息"_s),
             QStringList({s, s, s, s, s, u"2001-01-01"_s, u"2020-02-02"_s, u"否"_s}).join(u'|'));

    w = fresh(u"frmaddreaderinfo"_s);
    // Picking instead of typing also proves that the new reader category is listed unchanged,
    // because pick ends the run when the item is missing.
    pick(w, "Combo1", s);
    pick(w, "Combo2", u"女"_s);
    for (const char* t : {"Text1", "Text2", "Text3", "Text4", "Text5"}) type(w, t, s);
    // Typed without leading zeros and expected back as 2020-01-01, so the date is normalised
    // before it is stored.
    type(w, "Text6", u"2020-1-1"_s);
    click(w, "Command1");
    expectLast(u"添加读者信息成功！"_s);
    QCOMPARE(lib.dump(u"select * from 读者信息"_s),
             QStringList({s, s, u"女"_s, s, s, s, s, u"2020-01-01"_s, u"0"_s}).join(u'|'));

    w = fresh(u"frmfindbook"_s);
    // All five conditions are switched on together, so the single book is found only if each of
    // them matches the text literally.
    for (const char* c : {"Check1", "Check2", "Check3", "Check4", "Check5"}) child<QCheckBox>(w, c)->setChecked(true);
    for (const char* t : {"Text1", "Text2", "Text3", "Text4"}) type(w, t, s);
    pick(w, "Combo1", s);
    click(w, "Command1");
    QCOMPARE(gridRows(w), 1);
    // The search also leaves the found book's number in this shared variable, checked before the
    // lending screen is opened from here.
    QCOMPARE(Module1::borrow_book_no, s);
    click(w, "Command3"); // 借这本书

    // Looked up with find, not fresh: Command3 has opened this screen for the found book, and
    // fresh would delete it. Its labels are therefore checked here by hand.
    w = screens::find(u"frmborrowbook"_s);
    QVERIFY(w);
    expectPlainLabels(w);
    for (const char* l : {"Label8", "Label9", "Label10", "Label11", "Label12"}) QCOMPARE(child<QLabel>(w, l)->text(), s);
    pick(w, "Combo1", s);
    click(w, "Command1");
    expectLast(u"本书借阅成功！"_s);
    // The values are bound, not pasted into the condition, so quotes in the text cannot change
    // what is counted.
    QCOMPARE(lib.count(u"借阅信息"_s, u"读者编号 = ? and 读者姓名 = ? and 书籍编号 = ? and 书名 = ?"_s, {s, s, s, s}), 1);

    w = fresh(u"frmfindreader"_s);
    for (const char* c : {"Check1", "Check2", "Check3"}) child<QCheckBox>(w, c)->setChecked(true);
    type(w, "Text1", s);
    type(w, "Text2", s);
    pick(w, "Combo1", s);
    click(w, "Command1");
    QCOMPARE(gridRows(w), 1);

    w = fresh(u"frmfindborrowinfo"_s);
    child<QRadioButton>(w, "Option3")->setChecked(true);
    type(w, "Text1", s);
    click(w, "Command1");
    QCOMPARE(gridRows(w), 1);

    w = fresh(u"frmbackbookinfo"_s);
    // The same loan is looked up by book and then by reader; either way exactly one row must
    // appear.
    child<QComboBox>(w, "Combo3")->setEditText(s);
    click(w, "Command2"); // by book
    QCOMPARE(gridRows(w), 1);
    child<QComboBox>(w, "Combo2")->setEditText(s);
    click(w, "Command1"); // by reader
    QCOMPARE(gridRows(w), 1);
    // Queued before the click, so the question the return asks is answered with yes.
    rec.answers = {true};
    click(w, "Command3");
    expectLast(u"成功删除！"_s);
    QCOMPARE(lib.count(u"借阅信息"_s), 0);

    w = fresh(u"frmadduser"_s);
    type(w, "Text1", s);
    type(w, "Text2", s);
    type(w, "Text3", s);
    child<QComboBox>(w, "Combo1")->setEditText(u"guest"_s);
    click(w, "Command1");
    expectLast(u"添加用户成功"_s);
    // The stored password is checked through password::matches, since the column does not hold the
    // typed text itself.
    const QString stored = lib.scalar(u"select 密码 from 系统管理 where 用户名 = ?"_s, {s}).toString();
    QVERIFY(password::matches(stored, s));

    // Set before the screen opens, so that the password changed is that of the account just added.
    Module1::login_user = s;
    w = fresh(u"frmchangepwd"_s);
    const QString newPassword = s + u"#新密码"_s;
    type(w, "Text1", newPassword);
    type(w, "Text2", newPassword);
    click(w, "Command1");
    expectLast(u"密码修改成功"_s);

    // One category, book, reader category and reader were stored, so each of these grids shows one
    // row. Opening them through fresh checks their labels too.
    for (const char* g : {"frmmodifybookstyle", "frmmodifybookinfo", "frmmodifyreaderstyle", "frmreaderinfo"})
        QCOMPARE(gridRows(fresh(QString::fromLatin1(g))), 1);

    // Every table is still there and in step.
    QCOMPARE(lib.count(u"sqlite_schema"_s, u"type = 'table' and name not like 'sqlite%' and name not like '图书检索%'"_s),
             qlonglong(schema::tables().size()));
    // The account added above and the one the library started with.
    QCOMPARE(lib.count(u"系统管理"_s), 2);
    const admin::CheckReport r = admin::check(lib.file());
    QVERIFY2(r.ok(), qPrintable(r.problems.join(u'\n')));
    // The file holds the typed text itself (names, titles), so only the
    // changed password, which is typed nowhere else, tells a clear one.
    QVERIFY(!fileBytes(lib.file()).contains(newPassword.toUtf8()));
}

QTEST_MAIN(TestLiteralInput)
#include "test_literal_input.moc"
