#include "sqlite_engine.h"
#include "errortexts.h"
#include "sqlite_check.h"
#include "sqlite_schema.h"
#include "sqlite_terms.h"
#include "searchterms.h"
#include "titles.h"
#include "values.h"
#include "versions.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <limits>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(sqlite_engine)
};
} // namespace

bool harden(sqlite3* db)
{
    int on = -1;
    bool ok = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) == SQLITE_OK && on == 1;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on) == SQLITE_OK && on == 0;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &on) == SQLITE_OK && on == 0;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &on) == SQLITE_OK && on == 0;
    // The search index cannot be written or searched without it.
    return ok && registerTermTokenizer(db);
}

void bindValues(sqlite3_stmt* st, const QVariantList& binds, bool held)
{
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        const int idx = i + 1;
        int rc = SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(st, idx, v.toLongLong());
            break;
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(st, idx);
            break;
        case QMetaType::QByteArray: {
            // UTF-8 already: bound as it is, not through a QString and back.
            const QByteArray& u8 = *static_cast<const QByteArray*>(v.constData());
            if (values::validUtf8(u8)) {
                rc = sqlite3_bind_text(st, idx, u8.constData(), int(u8.size()), held ? SQLITE_STATIC : SQLITE_TRANSIENT);
                break;
            }
            [[fallthrough]];
        }
        default: {
            const QByteArray u8 = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, idx, u8.constData(), int(u8.size()), SQLITE_TRANSIENT);
        }
        }
        // A value that is not bound must not run as NULL or be dropped.
        if (rc != SQLITE_OK)
            throw DbError(Texts::tr("无法把第 %1 个值交给数据库（%2）").arg(idx).arg(QString::fromUtf8(sqlite3_errstr(rc))), rc);
    }
}

// A prepared statement taken from the engine's cache for one use.
class SqliteStatement final : public EngineStatement {
public:
    SqliteStatement(SqliteEngine& engine, const QString& sql, const QVariantList& binds)
        : engine_(engine), sql_(sql), st_(engine.acquire(sql)), binds_(binds)
    {
        try {
            bindValues(st_, binds_, true);
        } catch (...) {
            engine.release(sql, st_);
            throw;
        }
    }
    ~SqliteStatement() override { engine_.release(sql_, st_); }

    bool step() override
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw engine_.error(rc);
    }
    int changes() const override { return sqlite3_changes(engine_.db_); }
    int columnCount() const override { return sqlite3_column_count(st_); }
    QVariant value(int col) const override
    {
        switch (sqlite3_column_type(st_, col)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(st_, col)));
        case SQLITE_NULL:
            return {};
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st_, col));
        default: {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
            return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(st_, col)));
        }
        }
    }
    void cells(int first, int count, Cell* out) const override
    {
        for (int c = 0; c < count; ++c) {
            Cell& cell = out[c];
            // One column call per cell: the value accessors that follow skip
            // the per-call checks of the column API. The value is
            // unprotected, which only matters for a connection shared
            // between threads; ours is not.
            sqlite3_value* v = sqlite3_column_value(st_, first + c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                cell.kind = Cell::Kind::Integer;
                cell.integer = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                cell.kind = Cell::Kind::Real;
                cell.real = sqlite3_value_double(v);
                break;
            case SQLITE_NULL:
                cell.kind = Cell::Kind::Null;
                break;
            default:
                // Text (and a blob read as text), exactly as value() reads it.
                cell.kind = Cell::Kind::Text;
                cell.text = static_cast<const char*>(static_cast<const void*>(sqlite3_value_text(v)));
                cell.size = sqlite3_value_bytes(v);
            }
        }
    }

private:
    SqliteEngine& engine_;
    QString sql_;
    sqlite3_stmt* st_;
    // Kept until the statement is released (after it is reset), for the
    // bytes bound without a copy.
    QVariantList binds_;
};

SqliteEngine::~SqliteEngine() { close(); }

namespace {
using Reason = FileRefused::Reason;

// What a failure of SQLite while opening says about the file.
Reason reasonOf(const DbError& e, Reason ours)
{
    const int code = e.sqliteCode();
    if (code == SQLITE_READONLY_ROLLBACK) return Reason::Interrupted;
    switch (code & 0xff) {
    case 0: return ours;
    case SQLITE_NOTADB: return Reason::Foreign;
    case SQLITE_CORRUPT: return Reason::Damaged;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return Reason::Busy;
    default: return Reason::Other;
    }
}

QString describe(const DbError& e, Reason r)
{
    switch (r) {
    case Reason::Foreign: return e.sqliteCode() ? Texts::tr("这不是图书馆数据库文件") : e.description();
    case Reason::Damaged: return e.sqliteCode() ? Texts::tr("文件已损坏") : e.description();
    case Reason::Interrupted: return Texts::tr("文件已损坏：上一次写入没有完成，文件不完整（旁边的 -journal 日志尚未回滚）");
    case Reason::Busy: return Texts::tr("文件正被其他程序使用");
    default: return e.description();
    }
}

// A file in WAL mode that no connection is using: nothing beside it (no
// -wal, -shm or -journal), so the file itself holds every committed row.
// Read-only, SQLite would still make a -shm (and a -wal) beside it; opened
// as immutable it reads the file alone. The program and the tools switch a
// library out of WAL mode whenever they write, so a WAL file is one that
// another tool left so, and nobody writes it while it is looked at.
bool idleWalFile(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(20);
    if (head.size() < 20 || !head.startsWith(QByteArrayLiteral("SQLite format 3\0")) || head[18] != 2 || head[19] != 2)
        return false;
    for (const char* side : {"-wal", "-shm", "-journal"})
        if (QFileInfo::exists(file + QLatin1String(side))) return false;
    return true;
}

QString scalarText(SqliteEngine& e, const QString& sql)
{
    const auto st = e.prepare(sql, {});
    return st->step() ? st->value(0).toString() : QString();
}
} // namespace

void SqliteEngine::rollBackInterrupted(const QString& file)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !harden(db)) rc = SQLITE_MISUSE;
    // The first read rolls the journal back; the schema is only parsed.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr);
    const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw FileRefused(Connection::cannotOpenMessage(QFileInfo(file).absoluteFilePath(),
                                                        Texts::tr("上一次写入没有完成，回滚它的日志时出错（%1）").arg(why),
                                                        FileRefused::Reason::Interrupted),
                          FileRefused::Reason::Interrupted, rc);
}

std::unique_ptr<SqliteEngine> SqliteEngine::open(const QString& file, bool readOnly, Connection::FullCheck check,
                                                 Connection::Versions versions)
{
    std::unique_ptr<SqliteEngine> e(new SqliteEngine);
    const QString shown = QFileInfo(file).absoluteFilePath();
    auto refuse = [&](const QString& reason, Reason kind, int code = 0) {
        e->close();
        throw FileRefused(Connection::cannotOpenMessage(shown, reason, kind), kind, code);
    };
    auto fail = [&](const DbError& err, Reason ours) {
        const Reason r = reasonOf(err, ours);
        refuse(describe(err, r), r, err.sqliteCode());
    };
    // SQLite would create a missing file even for a plain open of a
    // directory entry that vanished; checking first keeps the message clear.
    QFileInfo info(file);
    if (!info.exists()) refuse(Texts::tr("文件不存在"), Reason::Missing);
    if (!info.isFile()) refuse(Texts::tr("这不是一个文件"), Reason::Foreign);

    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const QByteArray path = file.toUtf8();
    QByteArray name = path;
    if (readOnly && idleWalFile(file)) {
        name = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.constData(), &e->db_, flags, nullptr);
    if (rc != SQLITE_OK) refuse(Texts::tr("无法打开（%1）").arg(QString::fromUtf8(sqlite3_errstr(rc))), Reason::Other, rc);
    sqlite3_extended_result_codes(e->db_, 1);
    sqlite3_busy_timeout(e->db_, 5000);
    if (!harden(e->db_)) refuse(Texts::tr("无法设置数据库连接的安全选项"), Reason::Other);
    e->file_ = file;
    // The shared lock says "a program has this library open" to restore,
    // which otherwise finds that only through /proc, and /proc hides the
    // files of a program that switched core dumps off.
    e->holdFd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (e->holdFd_ >= 0) ::flock(e->holdFd_, LOCK_SH | LOCK_NB);
    e->readOnly_ = readOnly;

    // The schema first: until it is known to be ours, no row is read and no
    // check that evaluates the file's own definitions runs.
    int version = 0;
    try {
        version = sqlite_schema::storedVersion(e->db_);
        if (version <= schema::current().number) sqlite_schema::check(e->db_, version);
    } catch (const DbError& err) {
        fail(err, Reason::Foreign);
    }
    if (version > schema::current().number) refuse(versions::newerText(version), Reason::Newer);
    addTermEntries(e->db_);
    if (version < schema::current().number && versions == Connection::Versions::Current)
        refuse(versions::outdatedText(version, false), Reason::Outdated);
    e->setSchemaVersion(version);
    // quick_check reads every page, so it also tells a damaged file.
    try {
        if (!readOnly) {
            // DELETE keeps the library one single file; FULL survives power loss.
            e->exec("PRAGMA journal_mode=DELETE");
            // What is deleted or blanked (readers' names in the history) is
            // overwritten in the file, whatever SQLite's build defaults to.
            e->exec("PRAGMA secure_delete=ON");
        }
        e->exec("PRAGMA synchronous=FULL");
        // Every page read this session has its cells' sizes checked, so a
        // page damaged after the check still stops with an error.
        e->exec("PRAGMA cell_size_check=ON");
        e->exec("PRAGMA cache_size=-" LENDRA_MAIN_CACHE_KIB);
        if (check == Connection::FullCheck::Now) {
            if (scalarText(*e, u"PRAGMA quick_check"_s) != u"ok"_s) refuse(Texts::tr("文件已损坏"), Reason::Damaged);
            e->verified_ = true;
        } else {
            // The accounts and the two category tables are read at once
            // after the login; they are small, so checking them costs little.
            for (const QString& table : {u"系统管理"_data, u"读者类别"_data, u"图书类别"_data}) {
                if (scalarText(*e, u"PRAGMA quick_check(%1)"_s.arg(table)) != u"ok"_s)
                    refuse(Texts::tr("文件已损坏"), Reason::Damaged);
            }
        }
    } catch (const FileRefused&) {
        throw;
    } catch (const DbError& err) {
        fail(err, Reason::Damaged);
    }
    if (check != Connection::FullCheck::Now) {
        e->deferredCheck_ = path;
        // With the pages, the program's open looks at what its screens rely
        // on beyond them: every book with its title, and the search index
        // holding the books as they are (cheap: each book read once).
        for (const auto& [kind, probes] : {std::pair{Probe::TitleLinks, titles::openProbes(version)},
                                           std::pair{Probe::SearchTerms, searchterms::openProbes(version)}}) {
            for (const OpenProbe& p : probes) {
                e->probes_.push_back(kind);
                e->probeSpecs_.push_back(p);
            }
        }
    }
    if (check == Connection::FullCheck::Background) e->startCheck();
    return e;
}

std::unique_ptr<SqliteEngine> SqliteEngine::create(const QString& file, int version)
{
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL: an existing library is never touched, not even truncated.
    // The owner only: the file holds the accounts' password hashes.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (errno == EEXIST) throw DbError(Texts::tr("“%1”已经存在，不会覆盖它").arg(QFileInfo(file).absoluteFilePath()));
        throw DbError(Texts::tr("无法创建“%1”：%2").arg(file, QString::fromLocal8Bit(strerror(errno))));
    }
    ::close(fd);
    std::unique_ptr<SqliteEngine> e(new SqliteEngine);
    try {
        if (sqlite3_open_v2(path.constData(), &e->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(e->db_)));
        if (!harden(e->db_)) throw DbError(Texts::tr("无法设置数据库连接的安全选项"));
        sqlite3_extended_result_codes(e->db_, 1);
        e->file_ = file;
        e->exec("PRAGMA journal_mode=DELETE");
        addTermEntries(e->db_);
        e->exec("BEGIN");
        e->createTables(version);
    } catch (const DbError& err) {
        e.reset();
        QFile::remove(file);
        throw DbError(Texts::tr("无法创建图书馆数据库：%1").arg(err.description()));
    }
    return e;
}

QString SqliteEngine::where() const { return file_.isEmpty() ? QString() : QFileInfo(file_).absoluteFilePath(); }

bool SqliteEngine::checkPending() const { return check_ ? !check_->done() : !deferredCheck_.isEmpty(); }

void SqliteEngine::startCheck()
{
    if (!check_ && !deferredCheck_.isEmpty())
        check_ = std::make_unique<SqliteBackgroundCheck>(std::exchange(deferredCheck_, QByteArray()),
                                                         std::exchange(probeSpecs_, {}));
}

void SqliteEngine::awaitCheck()
{
    startCheck();
    if (!check_) return;
    check_->wait();
    const std::unique_ptr<SqliteBackgroundCheck> done = std::move(check_);
    const QString shown = QFileInfo(file_).absoluteFilePath();
    if (done->code() == 0 && done->result() == u"ok"_s) {
        bool titlesBroken = false;
        for (std::size_t i = 0; i < probes_.size() && i < done->findings().size(); ++i) {
            if (!done->findings()[i]) continue;
            if (probes_[i] == Probe::TitleLinks) titlesBroken = true;
            else termsOutOfStep_ = true;
        }
        if (titlesBroken) {
            // Sound pages, but rows the screens cannot follow; check names
            // them and its repair mends them.
            close();
            throw FileRefused(Connection::brokenTitlesMessage(shown), Reason::Damaged);
        }
        verified_ = true;
        return;
    }
    const DbError e = done->code() ? DbError(QString::fromUtf8(sqlite3_errstr(done->code())), done->code())
                                   : DbError(Texts::tr("文件已损坏"));
    const Reason r = reasonOf(e, Reason::Damaged);
    close();
    throw FileRefused(Connection::cannotOpenMessage(shown, describe(e, r), r), r, e.sqliteCode());
}

sqlite3* SqliteEngine::handle()
{
    if (!db_) throw DbError(dbtext::notOpen());
    // Whoever reaches for the handle is about to read or write: not before
    // the full check has passed.
    if (check_ || !deferredCheck_.isEmpty()) awaitCheck();
    return db_;
}

void SqliteEngine::close()
{
    // A check still running is stopped; its file was never verified, so
    // nothing below writes to it.
    check_.reset();
    deferredCheck_.clear();
    dropCache();
    if (db_ && verified_ && !readOnly_ && sqlite3_db_readonly(db_, "main") == 0) {
        // Keep the planner's statistics current, so that a search with
        // several criteria starts from its most selective index. The
        // statistics table is made with the library; a file without it is
        // left as it is. Never worth waiting for a lock at the end.
        sqlite3_busy_timeout(db_, 0);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, "select 1 from sqlite_schema where name = 'sqlite_stat1'", -1, &st, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            sqlite3_finalize(st);
            st = nullptr;
            sqlite3_exec(db_, "PRAGMA analysis_limit=400; PRAGMA optimize;", nullptr, nullptr, nullptr);
        }
        sqlite3_finalize(st);
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
    if (holdFd_ >= 0) ::close(holdFd_);
    holdFd_ = -1;
    verified_ = false;
    file_.clear();
}

void SqliteEngine::exec(const char* sql)
{
    const auto st = prepare(QString::fromUtf8(sql), {});
    while (st->step()) {}
}

bool SqliteEngine::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

DbError SqliteEngine::error(int rc) const
{
    const int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
    const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(dbtext::busy(), ext);
    case SQLITE_READONLY:
        return DbError(Texts::tr("数据库文件是只读的，无法保存修改"), ext);
    case SQLITE_FULL:
        // SQLite says "full" too when the loan numbering has no number left.
        if (db_ && sqlite3_exec(db_, "select 1 from sqlite_sequence where seq = 9223372036854775807",
                                [](void*, int, char**, char**) { return 1; }, nullptr, nullptr) == SQLITE_ABORT)
            return DbError(DbError::loanNumbersExhausted(), ext);
        return DbError(Texts::tr("磁盘已满，修改未能保存"), ext);
    case SQLITE_IOERR:
        return DbError(Texts::tr("读写数据库文件时出错，修改未能保存"), ext);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DbError(Texts::tr("数据库文件已损坏"), ext);
    case SQLITE_CANTOPEN:
        return DbError(Texts::tr("无法打开数据库文件"), ext);
    case SQLITE_CONSTRAINT:
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
            // detail reads "UNIQUE constraint failed: 表.列"
            const qsizetype colon = detail.lastIndexOf(u": "_s);
            return DbError(dbtext::duplicate(colon >= 0 ? detail.mid(colon + 2).section(u'.', 1) : QString()), ext);
        }
        if (ext == SQLITE_CONSTRAINT_NOTNULL) return DbError(dbtext::missingValue(detail.section(u'.', 1)), ext);
        return DbError(dbtext::badValue(), ext);
    default:
        return DbError(dbtext::failed(detail), ext);
    }
}

sqlite3_stmt* SqliteEngine::acquire(const QString& sql)
{
    awaitCheck();
    const auto it = idle_.find(sql);
    if (it != idle_.end()) {
        sqlite3_stmt* st = it.value();
        idle_.erase(it);
        return st;
    }
    const QByteArray u8 = sql.toUtf8();
    const char* tail = nullptr;
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(handle(), u8.constData(), int(u8.size()), SQLITE_PREPARE_PERSISTENT, &st, &tail);
    if (rc != SQLITE_OK) throw error(rc);
    // One statement only: a second one after a ';' would be silently ignored.
    while (tail && *tail && (*tail == ' ' || *tail == '\n' || *tail == '\t' || *tail == '\r' || *tail == ';')) ++tail;
    if (tail && *tail) {
        sqlite3_finalize(st);
        throw DbError(Texts::tr("一次只能执行一条 SQL 语句"));
    }
    return st;
}

void SqliteEngine::release(const QString& sql, sqlite3_stmt* st)
{
    if (!st) return;
    // A statement that ran in a transaction must not keep it open.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (!db_ || idle_.size() >= 64) {
        sqlite3_finalize(st);
        return;
    }
    idle_.insert(sql, st);
}

void SqliteEngine::dropCache()
{
    for (sqlite3_stmt* st : std::as_const(idle_)) sqlite3_finalize(st);
    idle_.clear();
}

std::unique_ptr<EngineStatement> SqliteEngine::prepare(const QString& sql, const QVariantList& binds)
{
    if (!db_) throw DbError(dbtext::notOpen());
    return std::make_unique<SqliteStatement>(*this, sql, binds);
}

qint64 SqliteEngine::insert(const QString&, const QString& sql, const QVariantList& binds)
{
    {
        const auto st = prepare(sql, binds);
        while (st->step()) {}
    }
    return sqlite3_last_insert_rowid(db_);
}

void SqliteEngine::begin(TxMode mode)
{
    if (mode == TxMode::Write) {
        // IMMEDIATE: what a write decides on cannot change before it writes.
        exec("BEGIN IMMEDIATE");
        return;
    }
    // A deferred BEGIN reads one snapshot from its first read on; query_only
    // refuses every write until the snapshot ends.
    exec("PRAGMA query_only=ON");
    try {
        exec("BEGIN DEFERRED");
    } catch (...) {
        sqlite3_exec(db_, "PRAGMA query_only=OFF", nullptr, nullptr, nullptr);
        throw;
    }
    snapshot_ = true;
}

void SqliteEngine::endSnapshot() noexcept
{
    if (!snapshot_) return;
    snapshot_ = false;
    if (db_) sqlite3_exec(db_, "PRAGMA query_only=OFF", nullptr, nullptr, nullptr);
}

void SqliteEngine::commit()
{
    exec("COMMIT");
    endSnapshot();
}

void SqliteEngine::rollback() noexcept
{
    if (inTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    endSnapshot();
}

LoanNumbering SqliteEngine::loanNumbering()
{
    // AUTOINCREMENT keeps the last number in sqlite_sequence; no row yet means none given.
    const auto st = prepare(u"select coalesce((select seq from sqlite_sequence where name = '借阅信息'), 0)"_data, {});
    LoanNumbering n;
    n.last = st->step() ? st->value(0).toLongLong() : 0;
    n.max = std::numeric_limits<qint64>::max();
    return n;
}

QString SqliteEngine::contains(const QString& column, const QString& param) const
{
    // SQLite's LIKE ignores the case of Latin letters by itself; lower() on
    // both sides would do the same at more than twice the cost of the scan.
    return column + u" like "_s + param + u" escape '\\'"_s;
}

QString SqliteEngine::selectWithIdentity(const schema::Table& t) const { return u"select rowid, * from "_s + t.name; }

QStringList SqliteEngine::upgradeStatements(int from) const { return sqlite_schema::upgradeStatements(from); }
QStringList SqliteEngine::stepStatements(const schema::Step& step) const { return sqlite_schema::statements(step); }
QStringList SqliteEngine::markStatements(int) const { return sqlite_schema::markStatements(schema::current().number); }

void SqliteEngine::verifySchema(int version) { sqlite_schema::check(handle(), version); }

void SqliteEngine::createTables(int version)
{
    for (const QString& sql : sqlite_schema::createStatements(version)) exec(sql.toUtf8().constData());
    // ANALYZE makes the planner's statistics table, which the program
    // keeps up to date as the library grows.
    exec("ANALYZE");
}

QString SqliteEngine::integrityReport()
{
    QStringList lines;
    {
        const auto st = prepare(u"PRAGMA integrity_check"_s, {});
        while (st->step()) lines << st->value(0).toString();
    }
    if (lines == QStringList{u"ok"_s}) lines.clear();
    // The schema is ours (it was checked on opening), so these are exactly
    // the file's CHECK constraints, which SQLite itself checks only on a
    // writable connection.
    for (const schema::Table* tp : schema::tablesOf(schemaVersion())) {
        const schema::Table& t = *tp;
        for (const schema::Column& c : t.columns) {
            const QString expr = sqlite_schema::checkExpression(c);
            if (expr.isEmpty()) continue;
            const auto st = prepare(u"select rowid, "_s + c.name + u" from "_s + t.name + u" where not ("_s + expr +
                                        u") limit 20"_s,
                                    {});
            // One pass over the four texts, so that a value holding "%2" is shown as it stands.
            while (st->step())
                lines << Texts::tr("数据表“%1”第 %2 行的“%3”是“%4”，不符合要求").arg(t.name, st->value(0).toString(), c.name,
                                                                              st->value(1).toString());
        }
    }
    return lines.isEmpty() ? u"ok"_s : lines.join(u'\n');
}

sqlite3* sqliteHandle(Connection& conn)
{
    auto* e = conn.isOpen() ? dynamic_cast<SqliteEngine*>(&conn.engine()) : nullptr;
    return e ? e->handle() : nullptr;
}
