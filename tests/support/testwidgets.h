#pragma once
// The widgets part of the test support: screens, message boxes, typing.
// Linking it makes every TestLibrary open the program's db_conn.
#include "messages.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every message box instead of showing it; questions are answered
// from a script (Yes when the script is empty).
class MessageRecorder {
public:
    struct Message {
        msg::Kind kind;
        QString title;
        QString text;
        msg::Default preferred = msg::Default::No; // a question's default button
    };
    MessageRecorder();
    ~MessageRecorder();

    QList<Message> messages;
    QList<bool> answers;

    int count() const { return int(messages.size()); }
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    QStringList texts() const;
    void clear() { messages.clear(); }
};

// The fixture's account "admin" with this right, for the screens
// (login_right) and the library's own checks (the connection's right).
void logInAs(const QString& right);

// Closes and deletes every open screen and top-level window.
void closeAllWindows();

// The recorded boxes as "W text" (warning), "P text" (plain) or "Q text"
// (question); a title other than the empty one stands in brackets.
QStringList boxes(const MessageRecorder& rec);

// The object names of the named controls that Tab reaches from first on,
// at most n of them and each once: a screen with fewer stops gives fewer.
class QWidget;
QStringList tabOrder(QWidget* first, int n);

// Types like a user; QTest can only type ASCII, so other texts are set.
class QLineEdit;
void type(QLineEdit* box, const QString& text);

// Drives the real login screen on the open library; true when it let the
// account in. Main windows of earlier logins are closed first.
bool logIn(const QString& user, const QString& pw);

