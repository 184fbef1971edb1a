#pragma once
#include "connection.h"
#include "messages.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh library file, made from the real schema, in a temporary folder
// that is the working directory while the fixture lives. db_conn is open
// on it and the application state is that of a logged-in "system" user.
// The file holds one account: "admin" with the password "secret".
//
// When the test runs as a server suite (LENDRA_TEST_SERVER_FILE names the
// test cluster's connection file) the library is instead a new database
// of its own on that cluster, and the folder holds its lendra.connection.
class TestLibrary {
public:
    TestLibrary();
    // True in a server suite.
    static bool onServer();
    // The cluster's connection text for a database (in a server suite).
    static QString serverConninfo(const QString& database);
    ~TestLibrary();
    TestLibrary(const TestLibrary&) = delete;
    TestLibrary& operator=(const TestLibrary&) = delete;

    QString dir() const { return dir_.path(); }
    QString file() const; // absolute path of lendra.mdb
    Connection& conn();

    int exec(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    qlonglong count(const QString& table, const QString& where = {}, const QVariantList& binds = {});
    // Every row of a query as texts joined by "|", rows joined by "\n".
    QString dump(const QString& sql, const QVariantList& binds = {});

    void addBookCategory(const QString& name, const QString& no = QStringLiteral("01"));
    void addBook(const QString& no, const QString& title, const QString& category = QStringLiteral("文学"),
                 const QString& author = QStringLiteral("作者"), const QString& publisher = QStringLiteral("出版社"),
                 const QString& lent = QStringLiteral("否"));
    void addReaderCategory(const QString& name, int quota, int weeks, int validity = 12);
    void addReader(const QString& no, const QString& name, const QString& category, int held = 0);

private:
    QTemporaryDir dir_;
    QString oldCwd_;
    QString database_; // on a server
};

// Every row of a query on any connection, as TestLibrary::dump gives it.
QString dumpRows(Connection& conn, const QString& sql, const QVariantList& binds = {});

// Records every message box instead of showing it; questions are answered
// from a script (Yes when the script is empty).
class MessageRecorder {
public:
    struct Message {
        msg::Kind kind;
        QString title;
        QString text;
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

// Closes and deletes every open screen and top-level window.
void closeAllWindows();

// The recorded boxes as "W text" (warning), "P text" (plain) or "Q text"
// (question); a title other than the empty one stands in brackets.
QStringList boxes(const MessageRecorder& rec);

// The object names of the named controls that Tab reaches from first on,
// at most n of them and each once: a screen with fewer stops gives fewer.
class QWidget;
QStringList tabOrder(QWidget* first, int n);

// Every byte of a file; ends the test run when the file cannot be read,
// so that a check of its content can never pass on an empty read.
QByteArray fileBytes(const QString& path);

// Overwrites the header of the first page of TABLE in the library file
// (which must not be open), as a failing disk would: only a check that
// reads that table's pages finds it.
void damageTable(const QString& file, const QString& table);

// Types like a user; QTest can only type ASCII, so other texts are set.
class QLineEdit;
void type(QLineEdit* box, const QString& text);

// Drives the real login screen on the open library; true when it let the
// account in. Main windows of earlier logins are closed first.
bool logIn(const QString& user, const QString& pw);

// A program run to its end in dir, input written to it and closed; out
// holds standard output and error together.
struct ProgramRun {
    int code;
    QString out;
};
ProgramRun runProgram(const QString& program, const QStringList& args, const QString& dir,
                      const QByteArray& input = {});

// The SHA-256 of a file's bytes (empty when it cannot be read).
QByteArray fileDigest(const QString& file);

// Runs SQL on a file with a plain SQLite connection, as another tool would;
// false (with the reason in why) when SQLite refused it.
bool sqliteExec(const QString& file, const QByteArray& sql, QString* why = nullptr);
