#pragma once
#include "connection.h"
#include "engine.h"
#include "openprobe.h"

#include <QMultiHash>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class SqliteBackgroundCheck;

// Page caches, in KiB. The searches read a few pages of an index and the
// rows it names, and a whole table is read once, so a small cache loses
// nothing measurable (bench/) and keeps the memory for the rows.
#define LENDRA_CHECK_CACHE_KIB "256"
#define LENDRA_MAIN_CACHE_KIB "512"

// Switches off what a library file could use to run its own SQL: the
// connection runs in defensive mode, trusts no function in the schema, and
// ignores triggers and views of the file (TEMP ones, which only the program
// itself can make, still work). False when SQLite refused a setting.
bool harden(sqlite3* db);

// Binds values to a prepared statement: QString as text, integers as
// integers, invalid or null QVariant as NULL. `held`: the caller keeps
// `binds` until the statement is reset, so UTF-8 bytes are not copied.
void bindValues(sqlite3_stmt* st, const QVariantList& binds, bool held = false);

// The library file through SQLite: one connection, in defensive mode, its
// schema checked before any row is read.
class SqliteEngine final : public Engine {
public:
    // Opens an existing library file; throws FileRefused naming the file.
    static std::unique_ptr<SqliteEngine> open(const QString& file, bool readOnly, Connection::FullCheck check,
                                              Connection::Versions versions);
    // Makes the new file `file` (never an existing one; the owner's only)
    // and begins a transaction that creates the tables of the newest
    // version; the caller fills it and commits.
    static std::unique_ptr<SqliteEngine> create(const QString& file, int version = schema::current().number);
    static void rollBackInterrupted(const QString& file);
    ~SqliteEngine() override;

    bool isOpen() const override { return db_ != nullptr; }
    QString fileName() const override { return file_; }
    QString where() const override;
    bool checkPending() const override;
    void startCheck() override;
    void awaitCheck() override;
    bool searchTermsOutOfStep() const override { return termsOutOfStep_; }

    std::unique_ptr<EngineStatement> prepare(const QString& sql, const QVariantList& binds) override;
    qint64 insert(const QString& table, const QString& sql, const QVariantList& binds) override;
    void begin(TxMode mode) override;
    void commit() override;
    void rollback() noexcept override;
    bool inTransaction() const override;

    QString contains(const QString& column, const QString& param) const override;
    bool keepsTermIndex() const override;
    std::optional<TermNarrowing> termNarrowing(const QString& text, int firstBind) const override;
    QString termIndexDamage() override;
    void rebuildTermIndex() override;
    // A cross join keeps the tables in the order written.
    QString joinEach(const QString& table, const QString& alias, const QString& column,
                     const QString& outer) const override
    {
        using namespace Qt::StringLiterals;
        return u" cross join "_s + table + u" "_s + alias + u" on "_s + alias + u"."_s + column + u" = "_s + outer;
    }
    QString lockRows(const QString&) const override { return {}; }
    QString selectWithIdentity(const schema::Table& t) const override;
    QString naturalOrder(const schema::Table&) const override { return {}; }

    QStringList upgradeStatements(int from) const override;
    QStringList stepStatements(const schema::Step& step) const override;
    QStringList markStatements(int from) const override;
    void verifySchema(int version) override;
    void createTables(int version) override;
    QString integrityReport() override;
    LoanNumbering loanNumbering() override;

    // The connection, once the full check has passed.
    sqlite3* handle();
    // The Chinese description of the last failure with code rc.
    DbError error(int rc) const;

private:
    friend class SqliteStatement;
    SqliteEngine() = default;
    void close();
    void exec(const char* sql);
    sqlite3_stmt* acquire(const QString& sql);
    void release(const QString& sql, sqlite3_stmt* st);
    void dropCache();
    void endSnapshot() noexcept;

    sqlite3* db_ = nullptr;
    bool readOnly_ = false;
    QString file_;
    // Prepared statements are kept for reuse: a loan or a return runs the
    // same few statements every time, and preparing them is most of the CPU.
    QMultiHash<QString, sqlite3_stmt*> idle_;
    int holdFd_ = -1; // a shared flock on the file while it is open
    std::unique_ptr<SqliteBackgroundCheck> check_;
    QByteArray deferredCheck_; // the file of a check not started yet
    // What the background check looks at beyond the pages, and what it found.
    enum class Probe { TitleLinks, SearchTerms };
    std::vector<Probe> probes_;
    std::vector<OpenProbe> probeSpecs_;
    bool termsOutOfStep_ = false;
    bool verified_ = false; // every page checked and found sound
    bool snapshot_ = false; // in a read-only snapshot: query_only is on
};

// The SQLite connection of an open library file, for the benchmarks' bare
// floors and the tests that plant files with SQLite itself; nullptr on a server.
sqlite3* sqliteHandle(Connection& conn);
