/*
 * Opens a library through the engine that fits it, a SQLite file or a PostgreSQL server, and
 * passes statements and transactions on to that engine. Opening closes what was open before, and
 * close drops pending reads before the engine they depend on. Writes and new transactions first
 * let pending result sets finish reading. Problems found after opening surface in awaitCheck,
 * which closes the connection before it throws.
 */
#include "connection.h"
#include "titles.h"
#include "pg_engine.h"
#include "sqlite_engine.h"
#include "versions.h"

#include <QFile>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(connection)
};
} // namespace

Connection::Connection() = default;
Connection::~Connection() { close(); }

Engine& Connection::engine() const
{
    if (!engine_) throw DbError(Texts::tr("数据库未打开"));
    return *engine_;
}

bool Connection::checkPending() const { return engine_ && engine_->checkPending(); }

void Connection::startCheck()
{
    if (engine_) engine_->startCheck();
}

void Connection::awaitCheck()
{
    if (!engine_) return;
    try {
        engine_->awaitCheck();
    } catch (const FileRefused&) {
        close();
        throw;
    }
    // A server has no check of its pages in the background; its links are
    // looked at here, once (the file's check reads them beside its pages).
    if (std::exchange(titlesCheckPending_, false) && titles::linksBroken(*this)) {
        const QString where = engine_->where();
        close();
        throw FileRefused(brokenTitlesMessage(where), FileRefused::Reason::Damaged);
    }
}

QString Connection::brokenTitlesMessage(const QString& where)
{
    return Texts::tr("无法打开图书馆数据库“%1”：数据已损坏：有图书没有书目，或书目复本指向不存在的图书或书目。\n\n"
           "请在它的目录中运行 “lendra-admin check” 查看，再运行 “lendra-admin check --repair” 修复（修复前会先自动备份）。")
        .arg(where);
}

bool Connection::searchTermsOutOfStep() const { return engine_ && engine_->searchTermsOutOfStep(); }

void Connection::open(const QString& connectionText, FullCheck check, Versions versions)
{
    const QString conninfo = serverOf(connectionText);
    if (!conninfo.isEmpty()) {
        openServer(conninfo, true, schemaOf(connectionText), versions);
        // Set only after openServer, whose close() clears the flag.
        titlesCheckPending_ = check != FullCheck::Now;
        return;
    }
    const QString file = dataSource(connectionText);
    if (file.isEmpty()) throw DbError(Texts::tr("连接字符串中没有 data source"));
    close();
    engine_ = SqliteEngine::open(file, false, check, versions);
}

void Connection::openReadOnly(const QString& file)
{
    close();
    engine_ = SqliteEngine::open(file, true, FullCheck::Now, Versions::Known);
}

void Connection::rollBackInterrupted(const QString& file) { SqliteEngine::rollBackInterrupted(file); }

void Connection::openServer(const QString& conninfo, bool checkSchema, const QString& schemaName, Versions versions)
{
    close();
    engine_ = PgEngine::open(conninfo, checkSchema, schemaName, versions);
}

// Does nothing for an unchecked connection (version 0) or one already current. Otherwise it runs
// the versions above from in list order: from 3 with 5 current, the steps of 4 and then of 5.
// Steps, fills, mark and verification share one transaction, so a failure in any of them leaves
// the library at its old version.
void Connection::upgradeSchema(const std::function<void()>& first)
{
    const int from = schemaVersion();
    if (from <= 0 || from >= schema::current().number) return;
    Transaction tx(*this);
    if (first) first();
    // Each version's steps, its fill where it says (else after them): a
    // later step may drop what the fill read.
    for (const schema::Version& v : schema::versions()) {
        if (v.number <= from) continue;
        const versions::Fill fill = versions::fill(v.number);
        bool filled = false;
        for (const schema::Step& s : v.steps) {
            if (s.kind == schema::Step::Kind::Fill && fill) {
                fill(*this);
                filled = true;
            }
            for (const QString& st : engine().stepStatements(s)) exec(st);
        }
        // A version whose steps have no Fill among them gets its fill here, once its tables have
        // their new shape.
        if (fill && !filled) fill(*this);
    }
    for (const QString& st : engine().markStatements(from)) exec(st);
    // What the steps made is checked as strictly as any library before it counts.
    engine().verifySchema(schema::current().number);
    tx.commit();
    // Only after the commit, so that a failed upgrade leaves the engine reporting the version the
    // library still has.
    engine().setSchemaVersion(schema::current().number);
}

void Connection::createFile(const QString& file, const std::function<void(Connection&)>& fill, int version)
{
    Connection conn;
    // Stands outside the try: when create itself throws, for instance over an existing file, the
    // removal below is not reached.
    conn.engine_ = SqliteEngine::create(file, version);
    try {
        if (fill) fill(conn);
        conn.engine_->commit();
        conn.close();
    } catch (const DbError& e) {
        // Closed before the removal, as some platforms do not delete a file that is still open.
        conn.close();
        QFile::remove(file);
        throw DbError(Texts::tr("无法创建图书馆数据库：%1").arg(e.description()));
    }
}

// The loop ends only because abandonRead takes the result set off reads_, through
// removePendingRead; an implementation that did not would keep it running forever. Their
// statements must be gone before the engine is reset.
void Connection::close()
{
    while (!reads_.empty()) reads_.back()->abandonRead();
    engine_.reset();
    titlesCheckPending_ = false;
    // A right was given for the library that was open.
    right_.reset();
    rowCheck_ = {};
}

void Connection::removePendingRead(PendingRead* r) { std::erase(reads_, r); }

int Connection::exec(const QString& sql, const QVariantList& binds)
{
    finishReads();
    Statement st(*this, sql, binds);
    // Stepped to the end, so that the statement has run completely before its changes are counted.
    while (st.step()) {}
    return st.changes();
}

qint64 Connection::insert(const QString& table, const QString& sql, const QVariantList& binds)
{
    finishReads();
    return engine().insert(table, sql, binds);
}

// Unlike exec, this leaves pending result sets unread, as it is meant for queries. No row gives an
// invalid QVariant.
QVariant Connection::scalar(const QString& sql, const QVariantList& binds)
{
    Statement st(*this, sql, binds);
    if (!st.step()) return {};
    return st.value(0);
}

Transaction::Transaction(Connection& conn, TxMode mode) : conn_(conn)
{
    // Pending result sets read their rest before the transaction begins, so their rows do not mix
    // in what it writes.
    conn_.finishReads();
    conn_.engine().begin(mode);
}

Transaction::~Transaction()
{
    // The connection may have been closed inside the transaction; engine() would then throw, and
    // from a destructor that ends the program.
    if (!done_ && conn_.isOpen()) conn_.engine().rollback();
}

void Transaction::commit()
{
    conn_.engine().commit();
    // Reached only when the engine's commit did not throw; after a failed commit the destructor
    // still rolls back.
    done_ = true;
}
