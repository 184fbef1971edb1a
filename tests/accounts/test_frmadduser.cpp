// Adding accounts: the checks in their order, what is stored, the guest rule.
#include "accounts_register.h"
#include "form1.h"
#include "module1.h"
#include "password.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Opens the screen by its registered name and finds the widgets by object name, so a widget
// renamed in the form leaves a null pointer here.
struct AddUser {
    // Becomes null when the screen is deleted, which is how the tests see that the window has
    // closed.
    QPointer<Screen> s;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    AddUser()
    {
        s = screens::open(u"frmadduser"_s);
        if (!s) return;
        Text1 = s->findChild<QLineEdit*>(u"Text1"_s);
        Text2 = s->findChild<QLineEdit*>(u"Text2"_s);
        Text3 = s->findChild<QLineEdit*>(u"Text3"_s);
        Combo1 = s->findChild<QComboBox*>(u"Combo1"_s);
        Command1 = s->findChild<QPushButton*>(u"Command1"_s);
        Command2 = s->findChild<QPushButton*>(u"Command2"_s);
    }
    // The right goes into the combo's line edit, so that texts outside its list can be entered
    // too.
    void fill(const QString& name, const QString& pw1, const QString& pw2, const QString& right)
    {
        type(Text1, name);
        type(Text2, pw1);
        type(Text3, pw2);
        type(Combo1->lineEdit(), right);
    }
    // Empty when no widget of the program has the focus.
    QString focused() const { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }
};

} // namespace

class TestFrmAddUser : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test; screens::open() needs the registration.
    void initTestCase() { register_accounts_screens(); }
    void layout();
    void refused_data();
    void refused();
    void added_data();
    void added();
    void addedFromMenuLogsIn();
    void guestRule_data();
    void guestRule();
    void keyboard();
    void databaseRefusal();
};

void TestFrmAddUser::layout()
{
    TestLibrary lib;
    AddUser u;
    QVERIFY(u.s);
    QCOMPARE(u.s->windowTitle(), u"增加用户"_s);
    QVERIFY(!(u.s->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(u.Text1->echoMode(), QLineEdit::Normal);
    QCOMPARE(u.Text2->echoMode(), QLineEdit::Password);
    QCOMPARE(u.Text3->echoMode(), QLineEdit::Password);
    QVERIFY(u.Combo1->isEditable());
    QCOMPARE(u.Combo1->insertPolicy(), QComboBox::NoInsert);
    QCOMPARE(u.Combo1->count(), 2);
    QCOMPARE(u.Combo1->itemText(0), u"system"_s);
    QCOMPARE(u.Combo1->itemText(1), u"guest"_s);
    // Nothing is chosen beforehand, so the right has to be picked deliberately.
    QCOMPARE(u.Combo1->currentText(), QString());
    QCOMPARE(u.Command1->text(), u"确定"_s);
    QVERIFY(u.Command1->isDefault() && u.Command1->isEnabled());
    QCOMPARE(u.Command2->text(), u"取消"_s);
    QCOMPARE(tabOrder(u.Text1, 6), (QStringList{u"Text1"_s, u"Text2"_s, u"Text3"_s, u"Combo1"_s, u"Command1"_s,
                                               u"Command2"_s}));
    const QStringList labels = {u"输入用户名"_s, u"输入密码"_s, u"确认密码"_s, u"选择权限"_s};
    const QList<QWidget*> buddies = {u.Text1, u.Text2, u.Text3, u.Combo1};
    // Label1 to Label4 are matched with the texts and input fields by position, so the two lists
    // must keep the same order.
    for (int i = 0; i < 4; ++i) {
        auto* l = u.s->findChild<QLabel*>(u"Label"_s + QString::number(i + 1));
        QVERIFY(l);
        QCOMPARE(l->text(), labels[i]);
        QCOMPARE(l->buddy(), buddies[i]);
    }
}

// Rows with several mistakes at once fix the order of the checks, since refused() allows exactly
// one message. The after column tells what each refusal empties.
void TestFrmAddUser::refused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pw1");
    QTest::addColumn<QString>("pw2");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");       // empty: unchanged (stays on Command1)
    QTest::addColumn<QStringList>("after");   // Text1, Text2, Text3, Combo1 afterwards

    // Spaces alone count as no name, yet the text stays as typed and the focus does not move.
    QTest::newRow("empty name") << u"   "_s << u"pw"_s << u"pw"_s << u"system"_s << u"用户名不能为空"_s
                                << QString() << QStringList{u"   "_s, u"pw"_s, u"pw"_s, u"system"_s};
    // Compared without the outer spaces, "  admin " is the admin account the test library starts
    // with.
    QTest::newRow("duplicate with spaces")
        << u"  admin "_s << u"pw"_s << u"pw"_s << u"system"_s << u"已有这个用户"_s << u"Text1"_s
        << QStringList{QString(), QString(), QString(), QString()};
    // refused() stores ' carol ' beforehand, so spaces on the stored side are ignored too.
    QTest::newRow("duplicate of a name stored with spaces")
        << u"carol"_s << u"pw"_s << u"pw"_s << u"guest"_s << u"已有这个用户"_s << u"Text1"_s
        << QStringList{QString(), QString(), QString(), QString()};
    // The passwords and the right are wrong as well, but only the duplicate is reported.
    QTest::newRow("duplicate before differing passwords")
        << u"admin"_s << u"a"_s << u"b"_s << u"bad"_s << u"已有这个用户"_s << u"Text1"_s
        << QStringList{QString(), QString(), QString(), QString()};
    // " pw" is compared as "pw", which still differs from "pw2". Only the two password boxes are
    // emptied; name and right stay.
    QTest::newRow("passwords differ after trimming")
        << u"bob"_s << u" pw"_s << u"pw2"_s << u"system"_s << u"两次密码不一致"_s << u"Text2"_s
        << QStringList{u"bob"_s, QString(), QString(), u"system"_s};
    QTest::newRow("passwords differ in case")
        << u"bob"_s << u"pw"_s << u"PW"_s << u"system"_s << u"两次密码不一致"_s << u"Text2"_s
        << QStringList{u"bob"_s, QString(), QString(), u"system"_s};
    // Only the right is emptied: a second press must not add the account
    // with passwords the user no longer sees.
    QTest::newRow("System") << u"bob"_s << u"pw"_s << u"pw"_s << u"System"_s << u"请选择正确的用户权限"_s
                            << u"Combo1"_s << QStringList{u"bob"_s, u"pw"_s, u"pw"_s, QString()};
    // The start of a right is not completed to "system"; only a whole right is accepted.
    QTest::newRow("typed start of a right") << u"bob"_s << u"pw"_s << u"pw"_s << u"sys"_s << u"请选择正确的用户权限"_s
                                            << u"Combo1"_s << QStringList{u"bob"_s, u"pw"_s, u"pw"_s, QString()};
    QTest::newRow("no right") << u"bob"_s << u"pw"_s << u"pw"_s << QString() << u"请选择正确的用户权限"_s
                              << u"Combo1"_s << QStringList{u"bob"_s, u"pw"_s, u"pw"_s, QString()};
    // Checked last, so the tests above keep their order; nothing is emptied.
    QTest::newRow("escape sequence in the name")
        << u"bob\x1b[8m李"_s << u"pw"_s << u"pw"_s << u"system"_s
        << u"用户名中不能有控制字符：第 4 个字符是转义符（U+001B）。"_s << u"Text1"_s
        << QStringList{u"bob\x1b[8m李"_s, u"pw"_s, u"pw"_s, u"system"_s};
    // One character over the limit of 64.
    QTest::newRow("name of 65 characters")
        << QString(65, u'b') << u"pw"_s << u"pw"_s << u"system"_s << u"用户名最多 64 个字符，这里有 65 个。"_s
        << u"Text1"_s << QStringList{QString(65, u'b'), u"pw"_s, u"pw"_s, u"system"_s};
}

void TestFrmAddUser::refused()
{
    QFETCH(QString, name);
    QFETCH(QString, pw1);
    QFETCH(QString, pw2);
    QFETCH(QString, right);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(QStringList, after);

    TestLibrary lib;
    // The row that "duplicate of a name stored with spaces" runs into.
    lib.exec(u"insert into 系统管理 values (' carol ', ?, 'guest')"_s, {password::hash(u"x"_s)});
    // Taken before the attempt and compared at the end, so a changed row would be noticed as well
    // as an added one.
    const QString before = lib.dump(u"select * from 系统管理 order by rowid"_s);
    MessageRecorder rec;
    AddUser u;
    // Qt reports a focus widget only while a window of the program is active, so the focus checks
    // below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(u.s));
    u.fill(name, pw1, pw2, right);
    // click() does not move the focus, so placing it here gives the rows with an empty focus
    // column a known answer, Command1.
    u.Command1->setFocus();
    u.Command1->click();

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, message);
    QCOMPARE(u.focused(), focus.isEmpty() ? u"Command1"_s : focus);
    QCOMPARE((QStringList{u.Text1->text(), u.Text2->text(), u.Text3->text(), u.Combo1->currentText()}), after);
    QVERIFY(u.s->isVisible());
    QCOMPARE(lib.dump(u"select * from 系统管理 order by rowid"_s), before);
}

void TestFrmAddUser::added_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pw1");
    QTest::addColumn<QString>("pw2");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("storedRight");
    QTest::addColumn<QStringList>("logsInWith");

    // Names are told apart by case: "Admin" is accepted beside the existing "admin".
    QTest::newRow("differs only in case") << u"Admin"_s << u"Pw1"_s << u"Pw1"_s << u"system"_s << u"system"_s
                                          << QStringList{u"Pw1"_s};
    // The outer spaces are ignored when looking for duplicates but kept in what is stored.
    QTest::newRow("leading space kept") << u" dave"_s << u"pw"_s << u"pw"_s << u"guest"_s << u"guest"_s
                                        << QStringList{u"pw"_s};
    QTest::newRow("right typed with spaces") << u"eve"_s << u"pw"_s << u"pw"_s << u"  guest "_s << u"guest"_s
                                             << QStringList{u"pw"_s};
    // Both entries trim to "pass word", so they agree. Any outer spacing logs in later, while the
    // space inside belongs to the password.
    QTest::newRow("entries differ only by spaces")
        << u"frank"_s << u"  pass word"_s << u"pass word "_s << u"system"_s << u"system"_s
        << QStringList{u"pass word"_s, u"  pass word"_s, u"pass word  "_s};
    // An empty password is allowed, and one of spaces only is the same password.
    QTest::newRow("empty password") << u"gina"_s << QString() << u"  "_s << u"guest"_s << u"guest"_s
                                    << QStringList{QString(), u" "_s};
    // The name has to be stored as plain data; the count in added() also shows that the table is
    // still there.
    QTest::newRow("non-ASCII and quotes") << u"李'; drop table 系统管理;--"_s << u"密码'1"_s << u"密码'1"_s
                                          << u"system"_s << u"system"_s << QStringList{u"密码'1"_s};
}

void TestFrmAddUser::added()
{
    QFETCH(QString, name);
    QFETCH(QString, pw1);
    QFETCH(QString, pw2);
    QFETCH(QString, right);
    QFETCH(QString, storedRight);
    QFETCH(QStringList, logsInWith);

    TestLibrary lib;
    MessageRecorder rec;
    AddUser u;
    u.fill(name, pw1, pw2, right);
    u.Command1->click();

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"添加用户成功"_s);
    // The screen is deleted through the event loop, not within click(), so the test has to wait
    // for it.
    QTRY_VERIFY(!u.s);
    QVERIFY(!screens::find(u"frmadduser"_s));

    // The account the library starts with and the new one.
    QCOMPARE(lib.count(u"系统管理"_s), 2);
    // Looked up by the name exactly as typed, so a name trimmed on saving would find no row.
    QCOMPARE(lib.dump(u"select 权限 from 系统管理 where 用户名 = ?"_s, {name}), storedRight);
    const QString stored = lib.scalar(u"select 密码 from 系统管理 where 用户名 = ?"_s, {name}).toString();
    QVERIFY(password::isHash(stored));
    // Each spelling in logsInWith must match the one stored hash, which shows that the outer
    // spaces do not count.
    for (const QString& pw : logsInWith) QVERIFY2(password::matches(stored, pw), qPrintable(pw));
    // Guards against a match that accepts everything: for the empty password, "x" must fail.
    QVERIFY(!password::matches(stored, u"x"_s + pw1));
}

void TestFrmAddUser::addedFromMenuLogsIn()
{
    TestLibrary lib;
    MessageRecorder rec;
    {
        Form1 main;
        auto* item = main.findChild<QAction*>(u"add_admin"_s);
        QVERIFY(item && item->isEnabled());
        item->trigger();
    }
    AddUser u;
    QVERIFY(u.s);
    u.fill(u"  新用户"_s, u"Sesame 9"_s, u"Sesame 9"_s, u"guest"_s);
    u.Command1->click();
    QCOMPARE(rec.texts(), QStringList{u"添加用户成功"_s});
    QTRY_VERIFY(!u.s);
    // Drops the success message, so that the list checked at the end holds only what the logins
    // said.
    rec.clear();

    // The name must be typed as it was stored; the password is compared trimmed.
    QVERIFY(!logIn(u"新用户"_s, u"Sesame 9"_s));
    QVERIFY(!logIn(u"  新用户"_s, u"sesame 9"_s));
    QVERIFY(logIn(u"  新用户"_s, u" Sesame 9 "_s));
    QCOMPARE(Module1::login_right, u"guest"_s);
    // One message for each failed login, in order: first the name without its spaces, then the
    // password in the wrong case. The successful login adds none.
    QCOMPARE(rec.texts(), (QStringList{u"没有这个用户"_s, u"密码不正确"_s}));
}

// Only the exact text "guest" locks the form; another case or a trailing space leaves it usable.
void TestFrmAddUser::guestRule_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("usable");
    QTest::newRow("guest") << u"guest"_s << false;
    QTest::newRow("Guest") << u"Guest"_s << true;
    QTest::newRow("guest with trailing space") << u"guest "_s << true;
    QTest::newRow("system") << u"system"_s << true;
}

void TestFrmAddUser::guestRule()
{
    QFETCH(QString, right);
    QFETCH(bool, usable);

    TestLibrary lib;
    // Set before the screen opens, because the state of the button is checked right after that.
    Module1::login_right = right;
    MessageRecorder rec;
    AddUser u;
    QCOMPARE(u.Command1->isEnabled(), usable);
    u.fill(u"bob"_s, u"pw"_s, u"pw"_s, u"system"_s);
    if (usable) {
        u.Command1->click();
        QCOMPARE(rec.texts(), QStringList{u"添加用户成功"_s});
        QCOMPARE(lib.count(u"系统管理"_s), 2);
        return;
    }
    // Qt ignores click() on a disabled button; Enter in a text box must not get round that either.
    u.Command1->click();
    QTest::keyClick(u.Text1, Qt::Key_Return);
    QCOMPARE(rec.count(), 0);
    QCOMPARE(lib.count(u"系统管理"_s), 1);
    // A guest can still leave through 取消.
    u.Command2->click();
    QTRY_VERIFY(!u.s);
}

void TestFrmAddUser::keyboard()
{
    TestLibrary lib;
    MessageRecorder rec;
    {
        // Enter in the editable combo still presses 确定.
        AddUser u;
        u.fill(u"bob"_s, u"pw"_s, u"pw"_s, QString());
        // The right was left empty by fill(), so what is typed here is the whole text.
        QTest::keyClicks(u.Combo1, u"guest"_s);
        QTest::keyClick(u.Combo1, Qt::Key_Return);
        QCOMPARE(rec.texts(), QStringList{u"添加用户成功"_s});
        QTRY_VERIFY(!u.s);
        QCOMPARE(lib.dump(u"select 权限 from 系统管理 where 用户名 = 'bob'"_s), u"guest"_s);
    }
    {
        // Esc closes without writing anything.
        AddUser u;
        // All the entries are valid, so only Esc keeps carl from being added.
        u.fill(u"carl"_s, u"pw"_s, u"pw"_s, u"system"_s);
        QTest::keyClick(u.Text3, Qt::Key_Escape);
        QTRY_VERIFY(!u.s);
        // admin and the bob of the block above, as both blocks share one library.
        QCOMPARE(lib.count(u"系统管理"_s), 2);
    }
}

// The trigger puts in a row of the same name just before the form's own insert, which then fails
// as a duplicate. Its when clause keeps it from firing on the row it adds itself.
void TestFrmAddUser::databaseRefusal()
{
    TestLibrary lib;
    // Another program adds the same name between the check and the save.
    lib.exec(u"create temp trigger race before insert on 系统管理 when new.权限 <> 'race' "
             "begin insert into 系统管理 values (new.用户名, '', 'race'); end"_s);
    MessageRecorder rec;
    AddUser u;
    u.fill(u"bob"_s, u"Topsecret"_s, u"Topsecret"_s, u"system"_s);
    u.Command1->click();

    QCOMPARE(rec.count(), 1);
    // The form's own checks give a Warning; Plain shows that the message came from the failed
    // insert.
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QVERIFY2(rec.messages[0].text.contains(u"重复"_s), qPrintable(rec.messages[0].text));
    // The database's error is shown to the user, so it must not carry the password.
    QVERIFY(!rec.messages[0].text.contains(u"Topsecret"_s));
    QVERIFY(u.s && u.s->isVisible());
    QCOMPARE(u.Text1->text(), u"bob"_s);
    // SQLite undoes the whole failed statement, the trigger's row included, so only admin is left.
    QCOMPARE(lib.count(u"系统管理"_s), 1);
}

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestFrmAddUser)
#include "test_frmadduser.moc"
