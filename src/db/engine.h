#pragma once
#include "dberror.h"
#include "schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <optional>

// The engine interface: everything that SQLite and PostgreSQL do their own
// way. Connection, Statement and Transaction hold an engine and speak to it;
// nothing above them (lending, recordset, search, exchange, the tools) knows
// which engine it runs on. The engine files are this one, sqlite_* and pg_*
// and server.* in src/db; no other file under src/ or tools/ mentions
// sqlite3_ or PQ (tests/core/engine_seam.cmake checks it).

// One cell of the current row as the engine holds it: valid until the next
// step. A text is UTF-8 and not terminated.
struct Cell {
    enum class Kind : quint8 { Null, Integer, Real, Text };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    const char* text = nullptr;
    qsizetype size = 0;
};

// How a transaction begins.
enum class TxMode {
    // Decides and writes: on the file BEGIN IMMEDIATE (one writer at a
    // time); on a server read committed, where the callers lock the rows they
    // decide on (lockRows) in the order lending.cpp gives.
    Write,
    // Reads only, all from one snapshot (a check, a backup of a server),
    // and writes nothing even when asked to; ended by rollback.
    Snapshot,
};

// Where the loan numbering stands: the last number it gave (0 before the
// first; -1 when the engine does not say) and the highest it can give.
struct LoanNumbering {
    qint64 last = 0;
    qint64 max = 0;
};

// The books that may contain a text, as SQL: `from` (the books as "b"),
// `where` with its `binds`, and `order`, the index's own order (so that a
// limit reads only the first). Every book that contains the text is among them.
// `member`, when not empty: a condition on "b" (with the same binds) true
// for exactly the books the index names, gathered once and then cheap to
// ask of each book; `count` then counts those books up to ?2, with the
// text's binds from ?1. `with`, when not empty: common table expressions
// that `from` names, put before the query's own. `countHere`, when not
// empty: a scalar subquery beside them that counts the same books up to
// %1, so that the count costs no second look-up.
struct TermNarrowing {
    QString with, from, where, order, member, count, countHere;
    QVariantList binds;
};

class EngineStatement {
public:
    virtual ~EngineStatement() = default;
    virtual bool step() = 0; // true while there is a row
    virtual int changes() const = 0;
    virtual int columnCount() const = 0;
    virtual QVariant value(int col) const = 0;
    // Cells first … first + count - 1 of the current row, in one call.
    virtual void cells(int first, int count, Cell* out) const = 0;
};

class Engine {
public:
    virtual ~Engine() = default;

    virtual bool isOpen() const = 0;
    // The file (as it was named), or empty on a server.
    virtual QString fileName() const { return {}; }
    // The file's absolute path, or "host:port/database" of the server.
    virtual QString where() const = 0;
    // The schema that holds the library on a server; empty on a file.
    virtual QString schemaName() const { return {}; }
    // True while the file's background check has no result; never waits.
    virtual bool checkPending() const { return false; }
    // Starts a deferred background check.
    virtual void startCheck() {}
    // Waits for the background check; throws FileRefused when it failed.
    virtual void awaitCheck() {}
    // After a background check that passed: the file's search index holds
    // other texts than its books (a server keeps its own in step).
    virtual bool searchTermsOutOfStep() const { return false; }

    // One statement ("?" and "?N" mark its values, bound, never spliced in).
    virtual std::unique_ptr<EngineStatement> prepare(const QString& sql, const QVariantList& binds) = 0;
    // Runs one insert into `table`; the new row's identity (rowid or loan number).
    virtual qint64 insert(const QString& table, const QString& sql, const QVariantList& binds) = 0;

    virtual void begin(TxMode mode) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    virtual bool inTransaction() const = 0;

    // The dialect.
    // A condition true when `column` contains the text of the pattern bound
    // at `param` (see search::containsPattern), ignoring the case of Latin letters.
    virtual QString contains(const QString& column, const QString& param) const = 0;
    // Joins to each row read so far the row of `table` (as `alias`) whose
    // `column` equals `outer`, looked up one at a time by the table's index,
    // in the order the outer rows come: a walk that stops at a limit after
    // a few lookups, never a merge over the whole table.
    virtual QString joinEach(const QString& table, const QString& alias, const QString& column,
                             const QString& outer) const = 0;
    // What ends a select that locks the rows it reads (of the table with
    // that alias, or of every table when empty) until the transaction ends;
    // empty where a write transaction holds the whole library already.
    virtual QString lockRows(const QString& alias) const = 0;
    // "select IDENTITY, COLUMNS… from TABLE": the row's identity first, then
    // the table's own columns in their order.
    virtual QString selectWithIdentity(const schema::Table& t) const = 0;
    // What a select over `t` without an order of its own appends so that
    // rows come in the order they were added (empty where that is the
    // engine's own order).
    virtual QString naturalOrder(const schema::Table& t) const = 0;

    // The books' search index (searchterms.h), in the engine's own
    // inverted-index machinery. Whether the engine keeps it in step with
    // the books by itself (no write of ours touches it):
    virtual bool keepsTermIndex() const = 0;
    // The books that may contain `text` (binds numbered from `firstBind`);
    // nullopt when the index cannot narrow the search.
    virtual std::optional<TermNarrowing> termNarrowing(const QString& text, int firstBind) const = 0;
    // What is wrong with the index itself: empty when it is sound. Reads only
    // where the connection may not write.
    virtual QString termIndexDamage() = 0;
    // Makes the index anew from the books, in the caller's transaction.
    virtual void rebuildTermIndex() = 0;

    // The schema.
    // The version of the open library (0 when opened unchecked).
    int schemaVersion() const { return version_; }
    void setSchemaVersion(int version) { version_ = version; }
    // The statements that lead from version `from` to the newest and mark it.
    virtual QStringList upgradeStatements(int from) const = 0;
    // The statements of one step, and those that mark a library of version
    // `from` as the newest (what upgradeStatements ends with).
    virtual QStringList stepStatements(const schema::Step& step) const = 0;
    virtual QStringList markStatements(int from) const = 0;
    // Throws DbError when the database is not exactly a library of that version.
    virtual void verifySchema(int version) = 0;
    // Runs every step's DDL up to that version (an empty database; the caller holds the transaction).
    virtual void createTables(int version) = 0;
    // What the engine's own check of its pages finds, and every row that
    // breaks a rule of its table: "ok", or one line per finding.
    virtual QString integrityReport() = 0;
    virtual LoanNumbering loanNumbering() = 0;
    // After rows of `table` were blanked or deleted (outside a transaction):
    // what the engine keeps of their old contents is given up where it
    // can. The file overwrites them as it writes (secure_delete): nothing.
    virtual void reclaim(const QString& table) { (void)table; }

private:
    int version_ = 0;
};
