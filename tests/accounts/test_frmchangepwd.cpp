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

namespace {
// Opens frmchangepwd by name and finds its widgets. As s is a QPointer, it becomes null when the
// window is deleted, and the tests wait for that to see a successful change; the other pointers
// are not to be used afterwards.
struct ChangePwd {
    QPointer<Screen> s;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

    ChangePwd()
    {
        s = screens::open(u"frmchangepwd"_qs);
        if (!s) return;
        Text1 = s->findChild<QLineEdit*>(u"Text1"_qs);
        Text2 = s->findChild<QLineEdit*>(u"Text2"_qs);
        Command1 = s->findChild<QPushButton*>(u"Command1"_qs);
        Command2 = s->findChild<QPushButton*>(u"Command2"_qs);
    }
    // Replaces both entries and clicks 确定 without moving the focus, so a test that checks the
    // focus has to set it beforehand.
    void press(const QString& pw1, const QString& pw2)
    {
        type(Text1, pw1);
        type(Text2, pw2);
        Command1->click();
    }
};

// SQL compares the name exactly, so "admin" and " admin" yield the hashes of two different
// accounts. Comparing the result before and after shows whether an account was touched.
QString storedPassword(TestLibrary& lib, const QString& user)
{
    return lib.scalar(u"select 密码 from 系统管理 where 用户名 = ?"_qs, {user}).toString();
}
} // namespace

// Unless a test sets login_user itself, it acts as admin, whose starting password is "secret".
// Each test makes its own TestLibrary, so a changed password does not carry over to the next.
class TestFrmChangePwd : public QObject {
    Q_OBJECT
private slots:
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
    QCOMPARE(c.s->windowTitle(), u"修改密码"_qs);
    QVERIFY(!(c.s->windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(c.Text1->echoMode(), QLineEdit::Password);
    QCOMPARE(c.Text2->echoMode(), QLineEdit::Password);
    QCOMPARE(c.Command1->text(), u"确定"_qs);
    QVERIFY(c.Command1->isDefault());
    QCOMPARE(c.Command2->text(), u"取消"_qs);
    QStringList order;
    // Walks the focus chain from Text1 and skips widgets that Tab does not reach, such as labels.
    // The chain is circular, so the loop ends at four names even if fewer widgets qualify; a name
    // would then repeat and the comparison fail.
    for (QWidget* w = c.Text1; order.size() < 4; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    QCOMPARE(order, (QStringList{u"Text1"_qs, u"Text2"_qs, u"Command1"_qs, u"Command2"_qs}));
    QCOMPARE(c.s->findChild<QLabel*>(u"Label1"_qs)->text(), u"输入新密码"_qs);
    QCOMPARE(c.s->findChild<QLabel*>(u"Label1"_qs)->buddy(), c.Text1);
    QCOMPARE(c.s->findChild<QLabel*>(u"Label2"_qs)->text(), u"确认新密码"_qs);
    QCOMPARE(c.s->findChild<QLabel*>(u"Label2"_qs)->buddy(), c.Text2);

    // Esc closes without writing.
    const QString before = storedPassword(lib, u"admin"_qs);
    // The two entries agree, so 确定 would have saved them; that the hash stays the same is due to
    // Esc alone.
    type(c.Text1, u"abc"_qs);
    type(c.Text2, u"abc"_qs);
    QTest::keyClick(c.Text2, Qt::Key_Escape);
    QTRY_VERIFY(!c.s);
    QCOMPARE(storedPassword(lib, u"admin"_qs), before);
}

void TestFrmChangePwd::differingEntries()
{
    TestLibrary lib;
    const QString before = storedPassword(lib, u"admin"_qs);
    MessageRecorder rec;
    ChangePwd c;
    // Without an active window focusWidget() would not report the box that the form moves the
    // focus to.
    QVERIFY(QTest::qWaitForWindowActive(c.s));
    // Starts the focus on the button, so that finding it in Text1 later proves that the form moved
    // it.
    c.Command1->setFocus();
    // Trimming turns " new" into "new", which still differs from "New" by case, so the entries
    // must be refused.
    c.press(u" new"_qs, u"New"_qs);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"密码不一致！"_qs);
    QCOMPARE(QApplication::focusWidget(), c.Text1);
    QCOMPARE(c.Text1->text(), QString());
    QCOMPARE(c.Text2->text(), QString());
    QVERIFY(c.s->isVisible());
    QCOMPARE(storedPassword(lib, u"admin"_qs), before);
}

// Each row gives the two entries, the passwords the new hash must accept and those it must refuse.
// changed() logs in with the last accepted one, so that list must not be empty.
void TestFrmChangePwd::changed_data()
{
    QTest::addColumn<QString>("pw1");
    QTest::addColumn<QString>("pw2");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("plain") << u"n3w-Pass"_qs << u"n3w-Pass"_qs << QStringList{u"n3w-Pass"_qs}
                           << QStringList{u"secret"_qs, u"N3W-PASS"_qs};
    // Outer spaces are ignored both when the entries are compared and when a password is matched,
    // but the inner one counts: "opensesame" is refused.
    QTest::newRow("spaces around") << u"  open sesame "_qs << u"open sesame"_qs
                                   << QStringList{u"open sesame"_qs, u"  open sesame "_qs, u" open sesame"_qs}
                                   << QStringList{u"opensesame"_qs, u"secret"_qs};
    // An empty new password is allowed; nothing and three blanks are equal after trimming.
    QTest::newRow("empty") << QString() << u"   "_qs << QStringList{QString(), u"  "_qs}
                           << QStringList{u"secret"_qs};
    QTest::newRow("non-ASCII") << u"芝麻开门"_qs << u"芝麻开门 "_qs << QStringList{u"芝麻开门"_qs}
                               << QStringList{u"芝麻"_qs};
}

void TestFrmChangePwd::changed()
{
    QFETCH(QString, pw1);
    QFETCH(QString, pw2);
    QFETCH(QStringList, accepted);
    QFETCH(QStringList, refused);

    TestLibrary lib;
    // A second account that must come through unchanged; an update without the right condition on
    // the name would overwrite its hash too.
    lib.exec(u"insert into 系统管理 values ('other', ?, 'guest')"_qs, {password::hash(u"other"_qs)});
    const QString otherBefore = storedPassword(lib, u"other"_qs);
    MessageRecorder rec;
    ChangePwd c;
    c.press(pw1, pw2);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"密码修改成功"_qs);
    QTRY_VERIFY(!c.s);

    const QString stored = storedPassword(lib, u"admin"_qs);
    QVERIFY(password::isHash(stored));
    for (const QString& pw : accepted) QVERIFY2(password::matches(stored, pw), qPrintable(pw));
    for (const QString& pw : refused) QVERIFY2(!password::matches(stored, pw), qPrintable(pw));
    QCOMPARE(storedPassword(lib, u"other"_qs), otherBefore);
    // Names and rights must be as before and no row added, so only the password column of one
    // account has changed.
    QCOMPARE(lib.dump(u"select 用户名, 权限 from 系统管理 order by rowid"_qs), u"admin|system\nother|guest"_qs);

    // The next login takes it, the old password no longer.
    rec.clear();
    QVERIFY(!logIn(u"admin"_qs, u"secret"_qs));
    // In the "spaces around" row this is " open sesame", so the login itself has to trim as well,
    // not just password::matches().
    QVERIFY(logIn(u"admin"_qs, accepted.last()));
    QCOMPARE(rec.texts(), QStringList{u"密码不正确"_qs});
}

void TestFrmChangePwd::exactAccountChanged()
{
    // Names that differ only by a space are two accounts; the one logged in
    // is the one named exactly by login_user.
    TestLibrary lib;
    lib.exec(u"insert into 系统管理 values (' admin', ?, 'guest')"_qs, {password::hash(u"spaced"_qs)});
    // Set before the window is used. If the name were trimmed on the way to the update, "admin"
    // would get the new password instead, which the last comparison would show.
    Module1::login_user = u" admin"_qs;
    const QString adminBefore = storedPassword(lib, u"admin"_qs);
    MessageRecorder rec;
    ChangePwd c;
    c.press(u"changed"_qs, u"changed"_qs);
    QCOMPARE(rec.texts(), QStringList{u"密码修改成功"_qs});
    QVERIFY(password::matches(storedPassword(lib, u" admin"_qs), u"changed"_qs));
    QCOMPARE(storedPassword(lib, u"admin"_qs), adminBefore);
}

// The entries agree, so the form gets as far as the update, which the trigger aborts. A temp
// trigger exists only on the connection that created it, so this works because the library helper
// and the form share one.
void TestFrmChangePwd::failedSaveKeepsEntries()
{
    TestLibrary lib;
    lib.exec(u"create temp trigger refuse before update on 系统管理 begin select raise(abort, 'refused'); end"_qs);
    const QString before = lib.dump(u"select * from 系统管理"_qs);
    MessageRecorder rec;
    ChangePwd c;
    c.press(u"Newpw1"_qs, u"Newpw1"_qs);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    // The error text comes from the database side and must not repeat the password that was being
    // saved.
    QVERIFY(!rec.messages[0].text.contains(u"Newpw1"_qs));
    QVERIFY(c.s && c.s->isVisible());
    // Kept, so that a second press cannot store an empty password unseen.
    QCOMPARE(c.Text1->text(), u"Newpw1"_qs);
    QCOMPARE(c.Text2->text(), u"Newpw1"_qs);
    QCOMPARE(lib.dump(u"select * from 系统管理"_qs), before);
}

// No row has the name "ghost", so an update would succeed without changing anything. The form has
// to notice that and warn instead of reporting success. Here the entries are emptied, whereas a
// failed save keeps them.
void TestFrmChangePwd::noSuchAccount()
{
    TestLibrary lib;
    Module1::login_user = u"ghost"_qs;
    const QString before = lib.dump(u"select * from 系统管理"_qs);
    MessageRecorder rec;
    ChangePwd c;
    c.press(u"Phantom1"_qs, u"Phantom1"_qs);

    QCOMPARE(rec.count(), 1);
    QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
    QCOMPARE(rec.messages[0].title, QString());
    QCOMPARE(rec.messages[0].text, u"找不到当前登录的用户，密码未修改"_qs);
    QVERIFY(c.s && c.s->isVisible());
    QCOMPARE(c.Text1->text(), QString());
    QCOMPARE(c.Text2->text(), QString());
    QCOMPARE(lib.dump(u"select * from 系统管理"_qs), before);
}

// Takes one guest account through creation, login, password change and a second login, then
// searches the database file for traces of either password. The two passwords are long and
// distinctive so that a match in the raw bytes could hardly be chance.
void TestFrmChangePwd::guestFromCreationToNewPassword()
{
    TestLibrary lib;
    MessageRecorder rec;
    const QString first = u"Kiwi-Apple-731"_qs;
    const QString second = u"Mango-Pear-482"_qs;

    // A "system" user adds a guest from the menu.
    auto* main = new Form1;
    main->findChild<QAction*>(u"add_admin"_qs)->trigger();
    Screen* add = screens::find(u"frmadduser"_qs);
    QVERIFY(add);
    type(add->findChild<QLineEdit*>(u"Text1"_qs), u"reader1"_qs);
    type(add->findChild<QLineEdit*>(u"Text2"_qs), first);
    type(add->findChild<QLineEdit*>(u"Text3"_qs), first);
    add->findChild<QComboBox*>(u"Combo1"_qs)->setEditText(u"guest"_qs);
    add->findChild<QPushButton*>(u"Command1"_qs)->click();
    QTRY_VERIFY(!screens::find(u"frmadduser"_qs));

    // The guest logs in and cannot add accounts.
    QVERIFY(logIn(u"reader1"_qs, first));
    QCOMPARE(Module1::login_right, u"guest"_qs);
    Screen* add2 = screens::open(u"frmadduser"_qs);
    QVERIFY(add2);
    QVERIFY(!add2->findChild<QPushButton*>(u"Command1"_qs)->isEnabled());
    // Closed before the guest goes on, as the guest can do nothing in this window but cancel.
    add2->close();

    // It changes its own password and logs in with the new one only.
    Form1* guestMain = nullptr;
    // The test holds no pointer to the main window in use after logIn(), so it is looked up by
    // type among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form1*>(w)) guestMain = f;
    QVERIFY(guestMain);
    guestMain->findChild<QAction*>(u"change_pwd"_qs)->trigger();
    QVERIFY(screens::find(u"frmchangepwd"_qs));
    ChangePwd c;
    c.press(second, second);
    QTRY_VERIFY(!c.s);
    QVERIFY(!logIn(u"reader1"_qs, first));
    QVERIFY(logIn(u"reader1"_qs, second));
    // One message for the account added, one for the password changed and one for the old password
    // refused; the successful logins are silent.
    QCOMPARE(rec.texts(), (QStringList{u"添加用户成功"_qs, u"密码修改成功"_qs, u"密码不正确"_qs}));

    // The file holds hashes only, and no password in any form.
    const QStringList stored = lib.dump(u"select 密码 from 系统管理"_qs).split(u'\n');
    // One hash for the account the library starts with and one for reader1.
    QCOMPARE(stored.size(), 2);
    for (const QString& s : stored) QVERIFY2(s.startsWith(u"$argon2id$"_qs), qPrintable(s));
    // Reading the raw file covers more than the columns queried above: a password left anywhere in
    // its bytes would be found, either as UTF-8 text or in Base64.
    QFile f(lib.file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const QString& pw : {first, second}) {
        QVERIFY(!bytes.contains(pw.toUtf8()));
        QVERIFY(!bytes.contains(pw.toUtf8().toBase64()));
    }
    for (const MessageRecorder::Message& m : rec.messages)
        QVERIFY(!m.text.contains(first) && !m.text.contains(second));
}

// The moc output has to be included here because the class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(TestFrmChangePwd)
#include "test_frmchangepwd.moc"
