#pragma once
#include "dberror.h"
#include "engine.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A result set that is still reading its rows (Recordset::openFirst). The
// connection has it read the rest before any write, transaction, open or
// close: its rows are then those of one moment, and its statement never
// outlives the engine.
class PendingRead {
public:
    // Reads the remaining rows; a failure stays with the result set.
    virtual void finishRead() noexcept = 0;
    // Drops the statement unread: the connection is closing.
    virtual void abandonRead() noexcept = 0;

protected:
    ~PendingRead() = default;
};

// The library, opened once: the SQLite file, or a database on a
// PostgreSQL server. Everything above this class is the same for both:
// the engine behind it (engine.h) owns every difference. Writes go through
// Recordset or through exec(); several writes that belong together run
// inside a Transaction.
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
    // Deferred: as Background, but the worker starts only at startCheck()
    // or when something waits for its result, so that it does not compete
    // with the start of the program for the processor.
    enum class FullCheck { Now, Background, Deferred };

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
    // True while a background check has no result yet (also one not yet
    // started); never waits.
    bool checkPending() const;
    // Starts a deferred check (nothing when it runs already or there is none).
    void startCheck();
    // Waits for the background check (returns at once when there is none);
    // when it found the file damaged or could not read it, closes the
    // connection and throws FileRefused.
    void awaitCheck();
    // After awaitCheck(): the background check found the search index out
    // of step with the books (a search may miss a book until the repair).
    bool searchTermsOutOfStep() const;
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
    int schemaVersion() const { return engine_ ? engine_->schemaVersion() : 0; }
    // Runs the steps from schemaVersion() to the current version, and marks
    // it, in one transaction; the connection is then of the current version.
    // `first` runs inside that transaction before the steps (to lock and
    // look once more); what it throws rolls everything back.
    void upgradeSchema(const std::function<void()>& first = {});
    void close();
    bool isOpen() const { return engine_ && engine_->isOpen(); }
    // Which engine: for the tests and benchmarks only. The program and the
    // tools never ask (tests/core/engine_seam.cmake checks it).
    bool isServer() const;
    QString fileName() const { return engine_ ? engine_->fileName() : QString(); }
    // The file's absolute path, or "host:port/database" of the server.
    QString where() const { return engine_ ? engine_->where() : QString(); }
    // The schema that holds the library on a server; empty on a file.
    QString schemaName() const { return engine_ ? engine_->schemaName() : QString(); }
    // The engine behind the connection; throws DbError when none is open.
    Engine& engine() const;

    // Makes the new library file `file` (never over an existing one; the
    // owner's only) with the tables of the newest version, lets `fill`
    // write its first rows on it, and commits; on any failure the file is
    // removed and DbError says why.
    static void createFile(const QString& file, const std::function<void(Connection&)>& fill = {},
                           int version = schema::current().number);
    // Creates the tables of the newest version in the empty database this
    // connection is open on; the caller holds the transaction.
    void createTables() { engine().createTables(schema::current().number); }
    // Checks again that the database is exactly a library of its version
    // (on a server, also that nobody but its owner may change it).
    void verifySchema() { engine().verifySchema(schemaVersion()); }

    // Runs one statement with bound values; returns the number of rows changed.
    int exec(const QString& sql, const QVariantList& binds = {});
    // The first column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // Runs one insert into `table`; returns the new row's identity (its
    // rowid, or the loan number).
    qint64 insert(const QString& table, const QString& sql, const QVariantList& binds = {});

    bool inTransaction() const { return engine_ && engine_->inTransaction(); }

    // Where the loan numbering stands: the last number it gave (0 before
    // the first; -1 when the server does not say) and the highest it can give.
    using Numbering = LoanNumbering;
    Numbering loanNumbering() { return engine().loanNumbering(); }
    // After rows of one of the library's tables were blanked or deleted, and
    // committed: the old contents are given up where the engine keeps them
    // (a server's dead row versions, for the table's owner). Nothing inside
    // a transaction.
    void reclaim(const QString& table)
    {
        if (!inTransaction()) engine().reclaim(table);
    }

    // The account working at this desk (the login name), recorded as the
    // 经办 of the loans, returns and renewals it makes; empty for tools.
    void setUser(const QString& name) { user_ = name; }
    const QString& user() const { return user_; }
    // The stored right (权限) of that account, which the library's rights
    // table reads (rights.h); none for the tools, which work with the
    // file's or the owner's own access.
    void setRight(const std::optional<QString>& right) { right_ = right; }
    const std::optional<QString>& right() const { return right_; }
    // A row written through a Recordset is first shown to this check,
    // which throws to refuse it (rights.h installs it with the right).
    enum class RowWrite { Insert, Update, Delete };
    using RowWriteCheck = std::function<void(const QString& table, RowWrite kind)>;
    void setRowWriteCheck(RowWriteCheck check) { rowCheck_ = std::move(check); }
    void checkRowWrite(const QString& table, RowWrite kind) const
    {
        if (rowCheck_) rowCheck_(table, kind);
    }

    // The dialect, for SQL built above the engine (see engine.h).
    QString contains(const QString& column, const QString& param) const { return engine().contains(column, param); }
    QString joinEach(const QString& table, const QString& alias, const QString& column, const QString& outer) const
    {
        return engine().joinEach(table, alias, column, outer);
    }
    QString lockRows(const QString& alias = {}) const { return engine().lockRows(alias); }
    QString selectWithIdentity(const schema::Table& t) const { return engine().selectWithIdentity(t); }
    QString naturalOrder(const schema::Table& t) const { return engine().naturalOrder(t); }
    // The engine's own check of its pages and of every row's rules: "ok",
    // or one line per finding.
    QString integrityReport() { return engine().integrityReport(); }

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
    // Refuses a server's connection text with a password (or a key's
    // password) written into it, and one that cannot be parsed.
    static void checkConninfo(const QString& conninfo);
    // The schema a server's library is in unless named, and the check of a
    // named one (a plain lower-case identifier, not a system schema).
    static QString defaultSchema();
    static void checkSchemaName(const QString& name);

    // Result sets reading behind their first rows register here (see PendingRead).
    void addPendingRead(PendingRead* r) { reads_.push_back(r); }
    void removePendingRead(PendingRead* r);
    // Has every pending result set read its rest; called before each write.
    void finishReads()
    {
        while (!reads_.empty()) reads_.back()->finishRead();
    }

    // The refusal of a library whose books and titles are not linked one
    // to one (the check at open finds it; check names, repair mends).
    static QString brokenTitlesMessage(const QString& where);

private:
    std::unique_ptr<Engine> engine_;
    bool titlesCheckPending_ = false; // a server opened for the program: its links are looked at by awaitCheck()
    QString user_;
    std::optional<QString> right_;
    RowWriteCheck rowCheck_;
    std::vector<PendingRead*> reads_;
};

// Begins a transaction on construction (see TxMode: by default one that
// decides and writes); rolled back unless commit() was called. The one way
// to open a transaction on either engine.
class Transaction {
public:
    explicit Transaction(Connection& conn, TxMode mode = TxMode::Write);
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
    explicit ReadSnapshot(Connection& conn) : tx_(conn, TxMode::Snapshot) {}

private:
    Transaction tx_;
};

// A prepared statement owned for one use.
class Statement {
public:
    Statement(Connection& conn, const QString& sql, const QVariantList& binds = {})
        : st_(conn.engine().prepare(sql, binds)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool step() { return st_->step(); } // true while there is a row
    // Rows changed by an insert, update or delete.
    int changes() const { return st_->changes(); }
    int columnCount() const { return st_->columnCount(); }
    QVariant value(int col) const { return st_->value(col); }
    // Cells first … first + count - 1 of the current row as the engine holds
    // them, valid until the next step: for code that copies many cells.
    void cells(int first, int count, Cell* out) const { st_->cells(first, count, out); }

private:
    std::unique_ptr<EngineStatement> st_;
};
