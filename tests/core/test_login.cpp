// Logging in: the rules of names and passwords, the three presses, hashing.
#include "form1.h"
#include "login.h"
#include "module1.h"
#include "password.h"
#include "sqlite_engine.h"
#include "testlibrary.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
// Finds the main window by its type among the open windows, or returns null, which the tests read
// as "not logged in". It finds a hidden window as well, so a test that cares about visibility has
// to ask for it separately.
Form1* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form1*>(w)) return f;
    return nullptr;
}

// One login window, used through its own boxes and button. The window can delete itself after
// closing, and the QPointer then turns null; that is why tests write !a.screen before asking
// isVisible(). Attempt never deletes the window itself.
struct Attempt {
    QPointer<login> screen;
    explicit Attempt()
    {
        screen = new login;
        screen->show();
    }
    // Needs a window that still exists. The texts replace what was typed before, and click() runs
    // the handler before it returns, so boxes and windows can be checked straight after the call.
    void press(const QString& user, const QString& pw)
    {
        auto* u = screen->findChild<QLineEdit*>(u"txtuser"_s);
        auto* p = screen->findChild<QLineEdit*>(u"txtpwd"_s);
        u->setText(user);
        p->setText(pw);
        screen->findChild<QPushButton*>(u"Command1"_s)->click();
    }
};
} // namespace

// All tests but layout press the button through Attempt and read the result from outside: the
// boxes MessageRecorder caught, whether a Form1 exists, and what Module1 or the file holds.
// Presses count per window, so a test that needs a fresh count makes a new Attempt.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void rules_data();
    void rules();
    void threePresses();
    void successOnThirdPress();
    void legacyPasswordUpgraded();
    void keyboard();
    void inputIsLiteral();
    void damagedFileRefusedBeforeUse();
    void openFindings_data();
    void openFindings();
    void failedRetentionShown_data();
    void failedRetentionShown();
};

void TestLogin::layout()
{
    TestLibrary lib;
    login l;
    QCOMPARE(l.objectName(), u"login"_s);
    QCOMPARE(l.windowTitle(), u"登录"_s);
    QVERIFY(!(l.windowFlags() & Qt::WindowMaximizeButtonHint));
    auto* pwd = l.findChild<QLineEdit*>(u"txtpwd"_s);
    QCOMPARE(pwd->echoMode(), QLineEdit::Password);
    QTest::keyClicks(pwd, u"ab1"_s);
    QCOMPARE(pwd->displayText(), u"***"_s);
    pwd->clear();
    QCOMPARE(l.findChild<QPushButton*>(u"Command1"_s)->text(), u"确定"_s);
    QCOMPARE(l.findChild<QPushButton*>(u"Command2"_s)->text(), u"取消"_s);
    // Tab order: txtuser, txtpwd, Command1, Command2.
    QWidget* w = l.findChild<QLineEdit*>(u"txtuser"_s);
    QStringList order;
    // The focus chain also holds widgets that Tab skips, such as labels. The inner loop passes
    // over them, so the list shows the stops a user meets.
    for (int i = 0; i < 4; ++i, w = w->nextInFocusChain()) {
        while (!(w->focusPolicy() & Qt::TabFocus)) w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order, (QStringList{u"txtuser"_s, u"txtpwd"_s, u"Command1"_s, u"Command2"_s}));
    // The buddy is what lets a shortcut key in the label's text move the focus to the password
    // box.
    QCOMPARE(l.findChild<QLabel*>(u"Label2"_s)->buddy(), pwd);
}

void TestLogin::rules_data()
{
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("storedPassword"); // hashed before storing unless it starts with "plain:"
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<QString>("message"); // empty: logged in
    QTest::addColumn<QString>("focus");
    QTest::newRow("right") << "lib" << "pw" << "lib" << "pw" << "" << "";
    // Spaces around a password do not count, on either side: "  pw " typed here and " pw  " stored
    // in the next row both stand for pw.
    QTest::newRow("spaces around the password") << "lib" << "pw" << "lib" << "  pw " << "" << "";
    QTest::newRow("stored with spaces") << "lib" << " pw  " << "lib" << "pw" << "" << "";
    QTest::newRow("case counts") << "lib" << "pw" << "lib" << "PW" << u"密码不正确"_s << "txtpwd";
    QTest::newRow("wrong password") << "lib" << "pw" << "lib" << "px" << u"密码不正确"_s << "txtpwd";
    // An empty password is a valid one if that is what was stored; only an empty name is turned
    // away.
    QTest::newRow("empty password") << "lib" << "" << "lib" << "" << "" << "";
    QTest::newRow("empty name") << "lib" << "pw" << "" << "pw" << u"没有这个用户"_s << "txtuser";
    QTest::newRow("spaces only") << "lib" << "pw" << "   " << "pw" << u"没有这个用户"_s << "txtuser";
    QTest::newRow("unknown") << "lib" << "pw" << "nobody" << "pw" << u"没有这个用户"_s << "txtuser";
    // Unlike passwords, names are compared exactly. A leading space makes a different name,
    // whether it is in the typed text or in the stored one, as the rows below show.
    QTest::newRow("leading space typed") << "lib" << "pw" << " lib" << "pw" << u"没有这个用户"_s << "txtuser";
    QTest::newRow("name case counts") << "lib" << "pw" << "LIB" << "pw" << u"没有这个用户"_s << "txtuser";
    QTest::newRow("stored leading space") << " lib" << "pw" << " lib" << "pw" << "" << "";
    QTest::newRow("stored leading space, typed without") << " lib" << "pw" << "lib" << "pw" << u"没有这个用户"_s << "txtuser";
    QTest::newRow("legacy plain") << "lib" << "plain: pw " << "lib" << "pw" << "" << "";
    QTest::newRow("legacy plain wrong") << "lib" << "plain:pw" << "lib" << "pW" << u"密码不正确"_s << "txtpwd";
}

void TestLogin::rules()
{
    QFETCH(QString, storedName);
    QFETCH(QString, storedPassword);
    QFETCH(QString, typedName);
    QFETCH(QString, typedPassword);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TestLibrary lib;
    MessageRecorder rec;
    // The prefix "plain:" is 6 characters long, so "plain: pw " is stored as " pw " with its
    // spaces and without a hash.
    const QString stored =
        storedPassword.startsWith(u"plain:"_s) ? storedPassword.mid(6) : password::hash(storedPassword);
    lib.exec(u"insert into 系统管理 values (?, ?, 'guest')"_s, {storedName, stored});
    // These globals outlive a data row. A name left by an earlier successful login would spoil the
    // checks at the end.
    Module1::login_user.clear();
    Module1::login_right.clear();

    Attempt a;
    // Qt reports no focus widget while no window is active, and the failing rows ask which box has
    // the focus.
    QApplication::setActiveWindow(a.screen);
    a.press(typedName, typedPassword);
    if (message.isEmpty()) {
        QCOMPARE(rec.count(), 0);
        // The window may be hidden or already deleted at this point; either counts as gone.
        QVERIFY(!a.screen || !a.screen->isVisible());
        QVERIFY(mainWindow());
        QCOMPARE(Module1::login_user, typedName);
        QCOMPARE(Module1::login_right, u"guest"_s);
    } else {
        QCOMPARE(rec.texts(), QStringList{message});
        QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
        QCOMPARE(rec.messages[0].title, QString());
        QVERIFY(a.screen->isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // The typed texts stay.
        QCOMPARE(a.screen->findChild<QLineEdit*>(u"txtuser"_s)->text(), typedName);
        // The password box keeps the text exactly as typed. Trimming is part of the comparison and
        // does not change the box.
        QCOMPARE(a.screen->findChild<QLineEdit*>(u"txtpwd"_s)->text(), typedPassword);
        QVERIFY(!mainWindow());
        QVERIFY(Module1::login_user.isEmpty());
    }
}

void TestLogin::threePresses()
{
    TestLibrary lib;
    MessageRecorder rec;
    Attempt a;
    a.press(u""_s, u""_s);           // an empty name counts
    a.press(u"admin"_s, u"wrong"_s);
    QVERIFY(a.screen->isVisible());
    // The third failure still shows its own message before the window goes, which is why three
    // texts are expected and not two.
    a.press(u"admin"_s, u"wrong"_s);
    QCOMPARE(rec.texts(), (QStringList{u"没有这个用户"_s, u"密码不正确"_s, u"密码不正确"_s}));
    QVERIFY(!a.screen || !a.screen->isVisible()); // the program ends with its last window
    QVERIFY(!mainWindow());
}

void TestLogin::successOnThirdPress()
{
    TestLibrary lib;
    MessageRecorder rec;
    Attempt a;
    a.press(u"admin"_s, u"x"_s);
    // The password is right for admin but the name is unknown, so this is the second failure. Both
    // kinds of mistake use up presses alike.
    a.press(u"nobody"_s, u"secret"_s);
    // Two failures do not use up the third press. It succeeds, with the spaces around the password
    // ignored, and adds no message to the two recorded.
    a.press(u"admin"_s, u" secret "_s);
    QCOMPARE(rec.count(), 2);
    QVERIFY(mainWindow());
    QVERIFY(mainWindow()->isVisible());
    QVERIFY(!a.screen || !a.screen->isVisible());
    QCOMPARE(Module1::login_right, u"system"_s);
}

void TestLogin::legacyPasswordUpgraded()
{
    TestLibrary lib;
    MessageRecorder rec;
    lib.exec(u"insert into 系统管理 values ('old', ' plain ', 'system')"_s);
    Attempt a;
    a.press(u"old"_s, u"plain"_s);
    QCOMPARE(rec.count(), 0);
    const QString stored = lib.scalar(u"select 密码 from 系统管理 where 用户名 = 'old'"_s).toString();
    // The successful login replaced the plain text with a hash of the trimmed password. That is
    // why "  plain" matches it, while a different capital letter does not.
    QVERIFY(password::isHash(stored));
    QVERIFY(password::matches(stored, u"  plain"_s));
    QVERIFY(!password::matches(stored, u"Plain"_s));
    // SQLite can leave old content in unused parts of a page, so the column alone would not show
    // that the plain text is gone. The whole file is searched for it.
    QVERIFY(!fileBytes(lib.file()).contains(" plain "));
}

void TestLogin::keyboard()
{
    TestLibrary lib;
    MessageRecorder rec;
    {
        Attempt a;
        QApplication::setActiveWindow(a.screen);
        QTest::keyClicks(a.screen->findChild<QLineEdit*>(u"txtuser"_s), u"admin"_s);
        auto* p = a.screen->findChild<QLineEdit*>(u"txtpwd"_s);
        QTest::keyClicks(p, u"wrong"_s);
        QTest::keyClick(p, Qt::Key_Return); // Enter presses 确定
        QCOMPARE(rec.texts(), QStringList{u"密码不正确"_s});
        QTest::keyClick(p, Qt::Key_Escape); // Esc presses 取消
        QVERIFY(!a.screen || !a.screen->isVisible());
    }
    {
        // The close box is the same as 取消.
        Attempt a;
        a.screen->close();
        // close() only schedules the deletion. Handling the deferred delete here makes it happen
        // now, so the pointer can be checked for null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!a.screen);
        QVERIFY(!mainWindow());
    }
}

void TestLogin::inputIsLiteral()
{
    TestLibrary lib;
    MessageRecorder rec;
    // Quotes and SQL that would change the statement if pasted into it, a name of 10,000
    // characters, and characters that take two UTF-16 units each. All must end as an unknown user
    // and not as a database error.
    const QStringList inputs = {u"' OR '1'='1"_s, u"x'); DROP TABLE 系统管理;--"_s, QString(10000, u'名'),
                                u"𠀀😀"_s};
    for (const QString& s : inputs) {
        // A new window for each input: with four inputs, a single window would reach its limit of
        // three presses before the last one.
        Attempt a;
        a.press(s, s);
        QCOMPARE(rec.lastText(), u"没有这个用户"_s);
        a.screen->close();
    }
    // The table still exists and holds the one account it started with.
    QCOMPARE(lib.count(u"系统管理"_s), 1);
    QVERIFY(!mainWindow());
}

void TestLogin::damagedFileRefusedBeforeUse()
{
    // The window shows before the whole file is checked; the press waits for
    // the check. A legacy password would be rewritten by a successful login,
    // so an unchanged file shows that nothing was written either.
    TestLibrary lib;
    MessageRecorder rec;
    lib.exec(u"insert into 系统管理 values ('old', 'plain', 'system')"_s);
    lib.addBook(u"B1"_s, u"书"_s);
    // The file is damaged while no connection has it open. opening() then opens it again, as at a
    // program start.
    lib.conn().close();
    // The books are not among the tables open checks at once, so the damage comes to light only
    // with the full check.
    damageTable(lib.file(), u"书籍信息"_s);
    const QByteArray before = fileBytes(lib.file());

    Attempt a;
    a.screen->opening(); // the accounts are sound, so the window opens
    QVERIFY(Module1::db_conn.isOpen());
    a.press(u"old"_s, u"plain"_s);
    QCOMPARE(rec.count(), 1);
    // The refusal is a box of kind Plain, while mistakes in name or password give a Warning. One
    // box is expected: the login does not go on to judge the password.
    QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
    QVERIFY2(rec.messages[0].text.contains(u"文件已损坏"_s), qPrintable(rec.messages[0].text));
    QVERIFY2(rec.messages[0].text.contains(lib.file()), qPrintable(rec.messages[0].text));
    QVERIFY(!mainWindow());
    QVERIFY(!a.screen || !a.screen->isVisible()); // the program ends
    QVERIFY(!Module1::db_conn.isOpen());
    QCOMPARE(fileBytes(lib.file()), before);
}

void TestLogin::openFindings_data()
{
    QTest::addColumn<QString>("tamper"); // SQL run on the file behind the program's back
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("box");    // "W text", "P …part", or empty: none; the main window opens unless "P"
    // The letter stands for the kind of box, as boxes() writes it. W rows are compared in full and
    // still log in; P rows give only a part of the text and end without a main window.
    const QString terms = u"W 图书检索词与图书不一致，请运行 lendra-admin check --repair"_s;
    QTest::newRow("sound") << "" << "system" << "";
    // The title is changed without the search index, while pages and links stay sound. The
    // librarian is told, and the guest in the next row, who gets no box, can log in as usual.
    QTest::newRow("a title changed, system") << "update 书籍信息 set 书名 = '别的书' where 书籍编号 = 'B1'" << "system" << terms;
    QTest::newRow("a title changed, guest") << "update 书籍信息 set 书名 = '别的书' where 书籍编号 = 'B1'" << "guest" << "";
    // The new book is linked to the title of B1, so its links are in order and only the search
    // index lacks it. Without the second insert the file would be refused, like the row after this
    // one.
    QTest::newRow("a book added, system")
        << "insert into 书籍信息 values ('B9', '书', '文学', '作者', '出版社', '2001-01-01', '2020-01-01', '否'); "
           "insert into 书目复本 select 'B9', 书目编号 from 书目复本 where 书籍编号 = 'B1'"
        << "system" << terms;
    QTest::newRow("a book without its title") << "delete from 书目复本 where 书籍编号 = 'B1'" << "system"
                                              << u"P 有图书没有书目"_s;
    // No title has the number 999, so the link leads nowhere. This row logs in as guest: a refusal
    // does not depend on the user's right, as the notice about the index does.
    QTest::newRow("a link to a missing title") << "update 书目复本 set 书目编号 = 999 where 书籍编号 = 'B1'" << "guest"
                                               << u"P 有图书没有书目"_s;
    QTest::newRow("a link to a missing book") << "insert into 书目复本 select 'GONE', 书目编号 from 书目复本 where 书籍编号 = 'B1'"
                                              << "system" << u"P 有图书没有书目"_s;
}

void TestLogin::openFindings()
{
    // The background check at open looks beyond the pages: links the
    // screens follow refuse the file; a search index out of step is said to
    // whoever can mend it.
    QFETCH(QString, tamper);
    QFETCH(QString, right);
    QFETCH(QString, box);
    TestLibrary lib;
    MessageRecorder rec;
    lib.exec(u"insert into 系统管理 values ('desk', ?, ?)"_s, {password::hash(u"pw"_s), right});
    lib.addBook(u"B1"_s, u"三体"_s);
    lib.addBook(u"B2"_s, u"球状闪电"_s);
    lib.conn().close();
    if (!tamper.isEmpty()) {
        QString why;
        // The change goes through a connection of its own while the program's is closed, so the
        // program has no chance to keep its tables in step.
        QVERIFY2(sqliteExec(lib.file(), tamper.toUtf8(), &why), qPrintable(why));
    }
    const QByteArray before = fileBytes(lib.file());

    Attempt a;
    // Opens the library the way the program does at its start. What the check finds is shown at
    // the press, which waits for it.
    a.screen->opening();
    a.press(u"desk"_s, u"pw"_s);
    const QStringList shown = boxes(rec);
    if (box.isEmpty()) {
        QCOMPARE(shown, QStringList());
    } else if (box.startsWith(u"W "_s)) {
        QCOMPARE(shown, QStringList{box});
    } else {
        QCOMPARE(shown.size(), 1);
        // Refused as damaged, naming the file and the command that mends it.
        QCOMPARE(rec.messages[0].kind, msg::Kind::Plain);
        // mid(2) cuts off the letter and the space, leaving the part of the text to look for.
        for (const QString& part : {box.mid(2), lib.file(), u"lendra-admin check --repair"_s})
            QVERIFY2(rec.messages[0].text.contains(part), qPrintable(rec.messages[0].text));
        QVERIFY(!mainWindow());
        QVERIFY(!Module1::db_conn.isOpen());
        QCOMPARE(fileBytes(lib.file()), before);
        return;
    }
    QVERIFY(mainWindow());
    closeAllWindows();
}

void TestLogin::failedRetentionShown_data()
{
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("shown");
    QTest::newRow("system") << "system" << true;
    QTest::newRow("guest") << "guest" << false;
}

void TestLogin::failedRetentionShown()
{
    // The names are kept past the library's limit until a login can blank
    // them: the librarian who set the limit is told, and still gets in.
    QFETCH(QString, right);
    QFETCH(bool, shown);
    TestLibrary lib;
    MessageRecorder rec;
    // The password is stored as a hash already, so this login has nothing to upgrade and the lock
    // below meets only the clearing of old names.
    lib.exec(u"insert into 系统管理 values ('desk', ?, ?)"_s, {password::hash(u"pw"_s), right});
    lib.exec(u"insert into 系统设置 (名称, 值) values ('借阅历史保留天数', '30')"_s);
    lib.conn().close();
    Attempt a;
    a.screen->opening();
    // The check is finished before the lock is taken, so the two cannot get in each other's way
    // and the press meets only the lock.
    Module1::db_conn.awaitCheck();
    // Another program holds the file for writing; the login does not wait.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(lib.file()).constData(), &other), SQLITE_OK);
    // begin immediate takes the write lock at once but lets others read. The account can therefore
    // still be looked up, while a write by the login fails.
    QCOMPARE(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    // With a timeout of 0 the blocked write fails at once, and the test does not sit out a waiting
    // time.
    sqlite3_busy_timeout(sqliteHandle(Module1::db_conn), 0);
    a.press(u"desk"_s, u"pw"_s);
    // The lock is released before the checks below, since a failing check leaves the function at
    // once and would keep the file locked.
    sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    QVERIFY(mainWindow());
    // Both users get in although the clearing failed. Only the one with the right system is told,
    // in a single warning.
    if (shown) {
        QCOMPARE(rec.count(), 1);
        QCOMPARE(rec.messages[0].kind, msg::Kind::Warning);
        QVERIFY2(rec.messages[0].text.startsWith(u"没能按“借阅历史保留天数”清除"_s), qPrintable(rec.messages[0].text));
    } else {
        QCOMPARE(rec.count(), 0);
    }
    closeAllWindows();
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
