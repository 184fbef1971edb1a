#pragma once
#include "dberror.h"

#include <QMultiHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct pg_result;
class ServerSession;

// The library, opened once: the SQLite file, or a database on a
// PostgreSQL server. Everything above this class is the same for both.
// Writes go through Recordset or through exec(); several writes that
// belong together run inside a Transaction.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // How open() checks the pages of the file. Now: every page before it
    // returns (tools, tests). Background: the schema and the three small
    // tables before it returns, every page in a worker thread on a
    // read-write connection of its own (a read-only one would skip the
    // CHECK constraints), so that a large library shows its window at once.
    // Until the worker's result is in, nothing is read or written: the
    // first statement waits for it, and a damaged file is refused then.
    enum class FullCheck { Now, Background };

    // Which schema versions an open accepts: only the current one (for
    // everything that reads or writes rows), or any known version up to it
    // (checks, backups, upgrades; schemaVersion() tells which). A version
    // newer than this program is always refused, and changes no byte.
    enum class Versions { Current, Known };

    // Opens the file named by "data source=" in the connection text
    // (relative to the working directory), read-write only: a missing
    // file is never created. Checks the file and its six tables; throws
    // DbError naming the file and how to create one.
    void open(const QString& connectionText, FullCheck check = FullCheck::Now, Versions versions = Versions::Current);
    // True while a background check has no result yet; never waits.
    bool checkPending() const;
    // Waits for the background check (returns at once when there is none);
    // when it found the file damaged or could not read it, closes the
    // connection and throws FileRefused.
    void awaitCheck();
    // The connection text "provider=PostgreSQL;server=CONNINFO" opens a
    // server instead; see serverText().
    // Opens without write access, for tools that must change nothing; any
    // known version is accepted.
    void openReadOnly(const QString& file);
    // Rolls back the hot journal of an interrupted write (what SQLite does
    // on the first read with write access) and writes nothing else.
    static void rollBackInterrupted(const QString& file);
    // Opens a database on a server (a libpq connection string or URI) and
    // checks its tables as strictly as a file's, in the schema `schemaName`.
    // The schema itself is always checked: owned by the library's owner, no
    // other role may create in it. `checkSchema` false is for lendra-admin,
    // which creates or fills an empty database.
    void openServer(const QString& conninfo, bool checkSchema = true, const QString& schemaName = QStringLiteral("public"),
                    Versions versions = Versions::Current);
    // The schema version of the open library (0 when opened unchecked).
    int schemaVersion() const { return version_; }
    // Runs the steps from schemaVersion() to the current version, and marks
    // it, in one transaction; the connection is then of the current version.
    // `first` runs inside that transaction before the steps (to lock and
    // look once more); what it throws rolls everything back.
    void upgradeSchema(const std::function<void()>& first = {});
    void close();
    bool isOpen() const { return db_ != nullptr || server_ != nullptr; }
    bool isServer() const { return server_ != nullptr; }
    QString fileName() const { return file_; }
    // The file's absolute path, or "host:port/database" of the server.
    QString where() const;
    sqlite3* handle() const;
    ServerSession& server() const;

    // Runs one statement with bound values; returns the number of rows changed.
    int exec(const QString& sql, const QVariantList& binds = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // Runs one insert into `table`; returns the new row's identity (its
    // rowid, or the loan number).
    qint64 insert(const QString& table, const QString& sql, const QVariantList& binds = {});

    bool inTransaction() const;

    // Where the loan numbering stands: the last number it gave (0 before
    // the first; -1 when the server does not say) and the highest it can give.
    struct Numbering {
        qint64 last = 0;
        qint64 max = 0;
    };
    Numbering loanNumbering();

    // The account working at this desk (the login name), recorded as the
    // 经办 of the loans, returns and renewals it makes; empty for tools.
    void setUser(const QString& name) { user_ = name; }
    const QString& user() const { return user_; }

    // The Chinese description of the last SQLite failure with code rc.
    DbError error(int rc) const;

    // Parses "provider=…;data source=FILE" (keys case-insensitive, spaces
    // around keys and values ignored); empty when there is no data source.
    static QString dataSource(const QString& connectionText);
    // The connection text of the library in the working directory.
    static QString libraryText() { return QStringLiteral("provider=Microsoft.Jet.oledb.4.0;data source=lendra.mdb"); }
    // The message shown when the library file cannot be used: the file,
    // the reason, and the advice that fits the kind of refusal.
    static QString cannotOpenMessage(const QString& file, const QString& reason, FileRefused::Reason kind);

    // The file in the working directory that names a desk's server.
    static QString serverFileName() { return QStringLiteral("lendra.connection"); }
    // The connection text that opens a server, the library in `schemaName`.
    static QString serverText(const QString& conninfo, const QString& schemaName = QStringLiteral("public"));
    // The conninfo of a server connection text, or empty for a file.
    static QString serverOf(const QString& connectionText);
    // The library's schema of a server connection text ("public" unless named).
    static QString schemaOf(const QString& connectionText);
    // The library of the working directory: the server named by
    // lendra.connection when that file is there, else lendra.mdb. Both
    // present is refused, as is a password written into lendra.connection.
    // Besides its connection line the file may name the library's schema
    // in a line "schema=NAME" (a plain identifier; default public).
    static QString workingLibraryText();
    // What is unsafe about the working directory's lendra.connection
    // (another user may change it, and so choose the server), or empty.
    // workingLibraryText also prints it on standard error.
    static QString connectionFileWarning();

private:
    friend class Statement;
    void openFile(const QString& file, bool readOnly, FullCheck check = FullCheck::Now,
                  Versions versions = Versions::Current);
    class BackgroundCheck;
    // Prepared statements are kept for reuse: a loan or a return runs the
    // same few statements every time, and preparing them is most of the CPU.
    sqlite3_stmt* acquire(const QString& sql);
    void release(const QString& sql, sqlite3_stmt* st);
    void dropCache();

    sqlite3* db_ = nullptr;
    std::unique_ptr<ServerSession> server_;
    bool readOnly_ = false;
    QString file_;
    QMultiHash<QString, sqlite3_stmt*> idle_;
    int holdFd_ = -1; // a shared flock on the file while it is open
    std::unique_ptr<BackgroundCheck> check_;
    bool verified_ = false; // every page checked and found sound
    QString user_;
    int version_ = 0;
};

// Switches off what a library file could use to run its own SQL: the
// connection runs in defensive mode, trusts no function in the schema, and
// ignores triggers and views of the file (TEMP ones, which only the program
// itself can make, still work). False when SQLite refused a setting.
bool harden(sqlite3* db);

// Binds values to a prepared statement: QString as text, integers as
// integers, invalid or null QVariant as NULL.
void bindValues(sqlite3_stmt* st, const QVariantList& binds);

// BEGIN IMMEDIATE on construction (on a server BEGIN, read committed: the
// callers lock the rows they decide on); rolled back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    bool done_ = false;
};

// A transaction that only reads, from one snapshot, and is always rolled
// back: on a server REPEATABLE READ READ ONLY; on a file a read
// transaction with writes switched off (query_only).
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection& conn);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Connection& conn_;
};

// A prepared statement owned for one use.
class Statement {
public:
    Statement(Connection& conn, const QString& sql, const QVariantList& binds = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool step(); // true while there is a row
    // The SQLite statement, or nullptr on a server.
    sqlite3_stmt* get() const { return st_; }
    // The server's result and the current row in it, or nullptr on a file.
    pg_result* result() const { return res_; }
    int row() const { return row_; }
    // Rows changed by an insert, update or delete.
    int changes() const;
    int columnCount() const;
    QVariant value(int col) const;

private:
    Connection& conn_;
    QString sql_;
    sqlite3_stmt* st_ = nullptr;
    pg_result* res_ = nullptr;
    int row_ = -1;
};
