#include "testwidgets.h"
#include "form1.h"
#include "login.h"
#include "module1.h"
#include "rights.h"
#include "screen.h"
#include "screens.h"
#include "testlibrary.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {
// Every fixture opens the program's shared connection and is logged in as
// a "system" user; what it leaves open is closed with it.
const bool hooked = [] {
    TestLibrary::setHooks({
        [] () -> Connection& { return Module1::db_conn; },
        [] {
            logInAs(u"system"_s);
            Module1::borrow_book_no.clear();
        },
        [] { closeAllWindows(); },
    });
    return true;
}();
} // namespace

void logInAs(const QString& right)
{
    Module1::login_user = u"admin"_s;
    Module1::login_right = right;
    rights::logIn(Module1::db_conn, Module1::login_user, right);
}

MessageRecorder::MessageRecorder()
{
    msg::setSink([this](msg::Kind kind, const QString& title, const QString& text) {
        messages.append({kind, title, text, msg::askedDefault()});
        if (kind != msg::Kind::Question) return true;
        return answers.isEmpty() ? true : answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder() { msg::setSink({}); }

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const Message& m : messages) out << m.text;
    return out;
}

void closeAllWindows()
{
    for (Screen* s : screens::openScreens()) delete s;
    // Deleting one window deletes its children, which may be in the list too.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parent()) windows << w;
    for (const QPointer<QWidget>& w : windows) delete w.data();
    // Windows closed with WA_DeleteOnClose are deleted later; do it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList boxes(const MessageRecorder& rec)
{
    QStringList out;
    for (const auto& m : rec.messages)
        out << (m.kind == msg::Kind::Warning ? u"W"_s : m.kind == msg::Kind::Plain ? u"P"_s : u"Q"_s) +
                   (m.title.isEmpty() ? QString() : u"["_s + m.title + u"]"_s) + u" "_s + m.text;
    return out;
}

QStringList tabOrder(QWidget* first, int n)
{
    QStringList order;
    // The focus chain is a ring: one turn visits every stop once.
    QWidget* w = first;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty()) order << w->objectName();
        w = w->nextInFocusChain();
    } while (w && w != first && order.size() < n);
    return order;
}

void type(QLineEdit* box, const QString& text)
{
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 128;
    if (ascii) QTest::keyClicks(box, text);
    else box->setText(box->text() + text);
}

bool logIn(const QString& user, const QString& pw)
{
    // Deleting a main window deletes its menus, which are top-level too.
    QList<QPointer<QWidget>> mains;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Form1*>(w)) mains << w;
    for (const QPointer<QWidget>& w : mains) delete w.data();
    Module1::login_user.clear();
    QPointer<login> l = new login; // db_conn is open already
    l->show();
    type(l->findChild<QLineEdit*>(u"txtuser"_s), user);
    type(l->findChild<QLineEdit*>(u"txtpwd"_s), pw);
    l->findChild<QPushButton*>(u"Command1"_s)->click();
    bool mainShown = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Form1*>(w)) mainShown = true;
    delete l.data();
    return mainShown && Module1::login_user == user;
}

