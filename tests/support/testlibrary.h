#pragma once
#include "connection.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <functional>

// A fresh library file, made from the real schema, in a temporary folder
// that is the working directory while the fixture lives, with conn() open
// on it. Linked with the widgets part, conn() is the program's db_conn and
// the application state that of a logged-in "system" user.
// The file holds one account: "admin" with the password "secret".
//
// When the test runs as a server suite (LENDRA_TEST_SERVER_FILE names the
// test cluster's connection file) the library is instead a new database
// of its own on that cluster, and the folder holds its lendra.connection.
class TestLibrary {
public:
    // What a fixture does beyond its library: the widgets part of the test
    // support sets these (once, before any fixture), so that the fixture
    // opens the program's own shared connection and logs its user in.
    struct Hooks {
        std::function<Connection&()> connection; // empty: the fixture's own
        std::function<void()> opened;             // the library is open
        std::function<void()> closing;            // before it is closed
    };
    static void setHooks(Hooks hooks);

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
    // B0 … B(n-1) with the number padded to `digits`, titled 书0 …, in one
    // statement on either engine (no search terms: for reading, not checking).
    void addNumberedBooks(int n, int digits);
    void addReaderCategory(const QString& name, int quota, int weeks, int validity = 12);
    void addReader(const QString& no, const QString& name, const QString& category, int held = 0);

private:
    QTemporaryDir dir_;
    QString oldCwd_;
    QString database_; // on a server
};

// Every row of a query on any connection, as TestLibrary::dump gives it.
QString dumpRows(Connection& conn, const QString& sql, const QVariantList& binds = {});

// The text of a PDF file as pdftotext -layout reads it (pages end in a
// form feed); empty when pdftotext cannot read it.
QString pdfText(const QString& pdf);

// Every byte of a file; ends the test run when the file cannot be read,
// so that a check of its content can never pass on an empty read.
QByteArray fileBytes(const QString& path);

// Overwrites the header of the first page of TABLE in the library file
// (which must not be open), as a failing disk would: only a check that
// reads that table's pages finds it.
void damageTable(const QString& file, const QString& table);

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

// Tests that link the widgets part of the support get its helpers too.
#ifdef LENDRA_TEST_WIDGETS
#include "testwidgets.h"
#endif
