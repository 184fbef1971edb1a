// Changing the own password, and an account's life from its creation on.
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
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Works the password screen through its own widgets and then looks in the database to see what the
// press did. ChangePwd opens the screen and finds its widgets, press() makes one attempt, and
// storedPassword() reads the result. The database has to be there before the screen opens, so each
// test declares its TestLibrary ahead of the ChangePwd; being destroyed in reverse order, it also
// outlives it. The account to change is not typed anywhere: it is the one named by
// Module1::login_user, which some tests set directly.
struct ChangePwd {
    // Becomes null when the screen is deleted, which is how the tests see that it closed. The raw
    // widget pointers below are not cleared then, so they may be used only while this one is set.
    QPointer<Screen> s;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    // If the screen does not open, the four widget pointers stay null, so press() needs a screen
    // that did open.
    ChangePwd()
    {
        s = screens::open(u"frmchangepwd"_s);
        if (!s) return;
        Text1 = s->findChild<QLineEdit*>(u"Text1"_s);
        Text2 = s->findChild<QLineEdit*>(u"Text2"_s);
        Command1 = s->findChild<QPushButton*>(u"Command1"_s);
        Command2 = s->findChild<QPushButton*>(u"Command2"_s);
    }
    // click() runs the screen's handler before it returns, so messages and database changes can be
    // checked straight after this. Only the closing of the screen may need a wait.
    void press(const QString& pw1, const QString& pw2)
    {
        type(Text1, pw1);
        type(Text2, pw2);
        Command1->click();
    }
};

// The name is compared exactly as bound, leading spaces included; exactAccountChanged() relies on
// that to tell " admin" from "admin".
QString storedPassword(TestLibrary& lib, const QString& user)
{
    return lib.scalar(u"select 密码 from 系统管理 where 用户名 = ?"_s, {user}).toString();
}
} // namespace

class TestFrmChangePwd : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test, since every test opens its screens by name.
    void initTestCase() { register_accounts_screens(); }
    void layout();
    void differingEntries();
    void changed_data();
    void changed();
    void exactAccountChanged();
    void failedSaveKeepsEntries();
    void noSuchAccount();
    void guestFromCreationToNewPassword();
};

void TestFrmChangePwd::layout()
{
    TestLibrary lib;
    ChangePwd c;
    QVERIFY(c.s);
    QCOMPARE(c.s->windowTitle(), u"修改密码"_s);
    QVERIFY(!(c.s->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(c.Text1->echoMode(), QLineEdit::Password);
    QCOMPARE(c.Text2->echoMode(), QLineEdit::Password);
    QCOMPARE(c.Command1->text(), u"确定"_s);
    QVERIFY(c.Command1->isDefault());
    QCOMPARE(c.Command2->text(), u"取消"_s);
    QStringList order;
    // Follows the focus chain from Text1 and notes only widgets that take Tab, so labels are
    // passed over. The chain is a ring: with a stop missing, the walk would come round to Text1
    // again and the comparison would fail instead of the loop running on.
    for (QWidget* w = c.Text1; order.size() < 4; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    QCOMPARE(order, (QStringList{u"Text1"_s, u"Text2"_s, u"Command1"_s, u"Command2"_s}));
    QCOMPARE(c.s->findChild<QLabel*>(u"Label1"_s)->text(), u"输入新密码"_s);
    QCOMPARE(c.s->findChild<QLabel*>(u"Label1"_s)->buddy(), c.Text1);
    QCOMPARE(c.s->findChild<QLabel*>(u"Label2"_s)->text(), u"确认新密码"_s);
    QCOMPARE(c.s->findChild<QLabel*>(u"Label2"_s)->buddy(), c.Text2);

    // Esc closes without writing.
    const QString before = storedPassword(lib, u"admin"_s);
    // Two equal entries, which Command1 would accept; so an unchanged hash afterwards is due to
    // Esc and not to a refusal.
    type(c.Text1, u"abc"_s);
    type(c.Text2, u"abc"_s);
    QTest::keyClick(c.Text2, Qt::Key_Escape);
    QTRY_VERIFY(!c.s);
    QCOMPARE(storedPassword(lib, u"admin"_s), before);
}

void TestFrmChangePwd::differingEntries()
{
    TestLibrary lib;
    const QString before = storedPassword(lib, u"admin"_s);
    MessageRecorder rec;
    ChangePwd c;
    // QApplication::focusWidget(), used below, reports focus only within the active window, so the
    // test waits for activation first.
    QVERIFY(QTest::qWaitForWindowActive(c.s));
    // Starts the focus away from Text1, so that finding it there later does not merely repeat how
    // the screen opened.
    c.Command1->setFocus();
    // Without its leading space the first entry is "new", which differs from "New" only in case.
    // Outer spaces do not count, as changed_data() shows, so this pair is refused for its case
    // alone.
    c.press(u" new"_s, u"New"_s);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"密码不一致！"_s);
    QCOMPARE(QApplication::focusWidget(), c.Text1);
    QCOMPARE(c.Text1->text(), QString());
    QCOMPARE(c.Text2->text(), QString());
    QVERIFY(c.s->isVisible());
    QCOMPARE(storedPassword(lib, u"admin"_s), before);
}

void TestFrmChangePwd::changed_data()
{
    QTest::addColumn<QString>("pw1");
    QTest::addColumn<QString>("pw2");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QStringList>("refused");

    // The old password "secret" has to stop working, and a change of case must not match.
    QTest::newRow("plain") << u"n3w-Pass"_s << u"n3w-Pass"_s << QStringList{u"n3w-Pass"_s}
                           << QStringList{u"secret"_s, u"N3W-PASS"_s};
    // The entries differ only in outer spaces and so count as equal. The same trimming applies
    // when a password is matched, but the inner space counts: "opensesame" is refused.
    QTest::newRow("spaces around") << u"  open sesame "_s << u"open sesame"_s
                                   << QStringList{u"open sesame"_s, u"  open sesame "_s, u" open sesame"_s}
                                   << QStringList{u"opensesame"_s, u"secret"_s};
    // A null string and three spaces both come down to the empty password, which this screen
    // accepts and stores as a hash.
    QTest::newRow("empty") << QString() << u"   "_s << QStringList{QString(), u"  "_s}
                           << QStringList{u"secret"_s};
    // The first two of the four characters must not match, so the whole text counts and not just
    // its start.
    QTest::newRow("non-ASCII") << u"芝麻开门"_s << u"芝麻开门 "_s << QStringList{u"芝麻开门"_s}
                               << QStringList{u"芝麻"_s};
}

void TestFrmChangePwd::changed()
{
    QFETCH(QString, pw1);
    QFETCH(QString, pw2);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, refused);

    TestLibrary lib;
    // A second account, whose hash must be the same afterwards: the update has to reach only the
    // row of the user logged in.
    lib.exec(u"insert into 系统管理 values ('other', ?, 'guest')"_s, {password::hash(u"other"_s)});
    const QString otherBefore = storedPassword(lib, u"other"_s);
    MessageRecorder rec;
    ChangePwd c;
    c.press(pw1, pw2);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"密码修改成功"_s);
    // The screen may be deleted through the event loop after the click has returned, so this keeps
    // processing events until the pointer clears.
    QTRY_VERIFY(!c.s);

    const QString stored = storedPassword(lib, u"admin"_s);
    QVERIFY(password::isHash(stored));
    for (const QString& pw : accepted) QVERIFY2(password::matches(stored, pw), qPrintable(pw));
    for (const QString& pw : refused) QVERIFY2(!password::matches(stored, pw), qPrintable(pw));
    QCOMPARE(storedPassword(lib, u"other"_s), otherBefore);
    // The rights and the row order must survive too, which also rules out a changed account being
    // deleted and added again at the end.
    QCOMPARE(lib.dump(u"select 用户名, 权限 from 系统管理 order by rowid"_s), u"admin|system\nother|guest"_s);

    // The next login takes it, the old password no longer.
    rec.clear();
    QVERIFY(!logIn(u"admin"_s, u"secret"_s));
    // The last accepted form has outer spaces in two of the rows, for example " open sesame", so
    // the login has to trim as well.
    QVERIFY(logIn(u"admin"_s, accepted.last()));
    // Only the refused login leaves a message; the successful one is silent.
    QCOMPARE(rec.texts(), QStringList{u"密码不正确"_s});
}

void TestFrmChangePwd::exactAccountChanged()
{
    // Names that differ only by a space are two accounts; the one logged in
    // is the one named exactly by login_user.
    TestLibrary lib;
    lib.exec(u"insert into 系统管理 values (' admin', ?, 'guest')"_s, {password::hash(u"spaced"_s)});
    // Set directly instead of through a login. If the screen trimmed this name, the row of admin
    // would change and the last comparison would fail.
    Module1::login_user = u" admin"_s;
    const QString adminBefore = storedPassword(lib, u"admin"_s);
    MessageRecorder rec;
    ChangePwd c;
    c.press(u"changed"_s, u"changed"_s);
    QCOMPARE(rec.texts(), QStringList{u"密码修改成功"_s});
    QVERIFY(password::matches(storedPassword(lib, u" admin"_s), u"changed"_s));
    QCOMPARE(storedPassword(lib, u"admin"_s), adminBefore);
}

void TestFrmChangePwd::failedSaveKeepsEntries()
{
    TestLibrary lib;
    // Makes every update of the table fail with an error while reading still works. As a temp
    // trigger it belongs to the connection and is not stored in the library file.
    lib.exec(u"create temp trigger refuse before update on 系统管理 begin select raise(abort, 'refused'); end"_s);
    const QString before = lib.dump(u"select * from 系统管理"_s);
    MessageRecorder rec;
    ChangePwd c;
    c.press(u"Newpw1"_s, u"Newpw1"_s);

    QCOMPARE(rec.count(), 1);
    // A database error comes as a Plain message, unlike the Warning used for the screen's own
    // refusals, and its text must not repeat the password typed.
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QVERIFY(!rec.messages[0].text.contains(u"Newpw1"_s));
    QVERIFY(c.s && c.s->isVisible());
    // Kept, so that a second press cannot store an empty password unseen.
    QCOMPARE(c.Text1->text(), u"Newpw1"_s);
    QCOMPARE(c.Text2->text(), u"Newpw1"_s);
    QCOMPARE(lib.dump(u"select * from 系统管理"_s), before);
}

void TestFrmChangePwd::noSuchAccount()
{
    TestLibrary lib;
    // No row has this name. An update that matches nothing is no SQL error, so the screen must
    // tell this case from success itself.
    Module1::login_user = u"ghost"_s;
    const QString before = lib.dump(u"select * from 系统管理"_s);
    MessageRecorder rec;
    ChangePwd c;
    c.press(u"Phantom1"_s, u"Phantom1"_s);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"找不到当前登录的用户，密码未修改"_s);
    QVERIFY(c.s && c.s->isVisible());
    // Here the entries are emptied, whereas failedSaveKeepsEntries() expects them to stay.
    QCOMPARE(c.Text1->text(), QString());
    QCOMPARE(c.Text2->text(), QString());
    QCOMPARE(lib.dump(u"select * from 系统管理"_s), before);
}

void TestFrmChangePwd::guestFromCreationToNewPassword()
{
    TestLibrary lib;
    MessageRecorder rec;
    const QString first = u"Kiwi-Apple-731"_s;
    const QString second = u"Mango-Pear-482"_s;

    // A "system" user adds a guest from the menu.
    auto* main = new Form1;
    main->findChild<QAction*>(u"add_admin"_s)->trigger();
    Screen* add = screens::find(u"frmadduser"_s);
    QVERIFY(add);
    type(add->findChild<QLineEdit*>(u"Text1"_s), u"reader1"_s);
    type(add->findChild<QLineEdit*>(u"Text2"_s), first);
    type(add->findChild<QLineEdit*>(u"Text3"_s), first);
    add->findChild<QComboBox*>(u"Combo1"_s)->setEditText(u"guest"_s);
    add->findChild<QPushButton*>(u"Command1"_s)->click();
    QTRY_VERIFY(!screens::find(u"frmadduser"_s));

    // The guest logs in and cannot add accounts.
    QVERIFY(logIn(u"reader1"_s, first));
    QCOMPARE(Module1::login_right, u"guest"_s);
    Screen* add2 = screens::open(u"frmadduser"_s);
    QVERIFY(add2);
    // A guest can still open the screen; it is the button that is disabled.
    QVERIFY(!add2->findChild<QPushButton*>(u"Command1"_s)->isEnabled());
    add2->close();

    // It changes its own password and logs in with the new one only.
    Form1* guestMain = nullptr;
    // Looks through all top-level windows for a Form1; if there are several, the last in the list
    // is taken.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form1*>(w)) guestMain = f;
    QVERIFY(guestMain);
    guestMain->findChild<QAction*>(u"change_pwd"_s)->trigger();
    QVERIFY(screens::find(u"frmchangepwd"_s));
    ChangePwd c;
    c.press(second, second);
    QTRY_VERIFY(!c.s);
    QVERIFY(!logIn(u"reader1"_s, first));
    QVERIFY(logIn(u"reader1"_s, second));
    // The messages of the whole run in order. The two successful logins and the visit to the
    // disabled screen add none.
    QCOMPARE(rec.texts(), (QStringList{u"添加用户成功"_s, u"密码修改成功"_s, u"密码不正确"_s}));

    // The file holds hashes only, and no password in any form.
    const QStringList stored = lib.dump(u"select 密码 from 系统管理"_s).split(u'\n');
    QCOMPARE(stored.size(), 2);
    for (const QString& s : stored) QVERIFY2(s.startsWith(u"$argon2id$"_s), qPrintable(s));
    QFile f(lib.file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Reads the raw bytes instead of querying, so that text left in parts of the file that no
    // select returns would be found too.
    const QByteArray bytes = f.readAll();
    for (const QString& pw : {first, second}) {
        QVERIFY(!bytes.contains(pw.toUtf8()));
        QVERIFY(!bytes.contains(pw.toUtf8().toBase64()));
    }
    for (const MessageRecorder::Message& m : rec.messages)
        QVERIFY(!m.text.contains(first) && !m.text.contains(second));
}

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFrmChangePwd)
#include "test_frmchangepwd.moc"
