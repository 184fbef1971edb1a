#include "connection.h"
#include "pg_schema.h"
#include "schema.h"
#include "sqlite_schema.h"
#include "server.h"
#include "versions.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <atomic>
#include <limits>
#include <mutex>
#include <fcntl.h>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <cstdio>
#include <sys/file.h>
#include <unistd.h>
#include <thread>
// Page caches, in KiB. The searches read a few pages of an index and the
// rows it names, and a whole table is read once, so a small cache loses
// nothing measurable (bench/) and keeps the memory for the rows.
#define LENDRA_CHECK_CACHE_KIB "256"
#define LENDRA_MAIN_CACHE_KIB "512"

// The full check of every page, on a connection of its own in a thread of
// its own. Cancelling interrupts it, so closing (or quitting) during the
// check does not wait for the whole file to be read.
class Connection::BackgroundCheck {
public:
    explicit BackgroundCheck(QByteArray path) : thread_([this, p = std::move(path)] { run(p); }) {}
    ~BackgroundCheck() { cancel(); }
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    bool done() const { return done_.load(std::memory_order_acquire); }
    void cancel()
    {
        {
            const std::lock_guard lock(mutex_);
            cancelled_ = true;
            if (db_) sqlite3_interrupt(db_);
        }
        wait();
    }
    void wait()
    {
        if (thread_.joinable()) thread_.join();
    }
    // After wait(): "ok", or what the check found, with SQLite's code when it failed.
    const QString& result() const { return result_; }
    int code() const { return code_; }

private:
    void run(const QByteArray& path)
    {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        {
            const std::lock_guard lock(mutex_);
            db_ = db;
            if (cancelled_) rc = SQLITE_INTERRUPT;
        }
        if (rc == SQLITE_OK && !harden(db)) rc = SQLITE_ERROR;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, 5000);
            // Every page is read once: a cache would only hold memory.
            sqlite3_exec(db, "PRAGMA cache_size=-" LENDRA_CHECK_CACHE_KIB, nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(st);
                if (rc == SQLITE_ROW) {
                    result_ = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                    rc = SQLITE_OK;
                }
            }
            if (rc != SQLITE_OK) code_ = sqlite3_extended_errcode(db);
            sqlite3_finalize(st);
        }
        if (rc != SQLITE_OK && code_ == 0) code_ = rc;
        {
            const std::lock_guard lock(mutex_);
            db_ = nullptr;
        }
        sqlite3_close_v2(db);
        done_.store(true, std::memory_order_release);
    }

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    bool cancelled_ = false;
    std::atomic<bool> done_{false};
    QString result_;
    int code_ = 0;
    std::thread thread_; // last: it starts once every member above exists
};

Connection::Connection() = default;
Connection::~Connection() { close(); }

sqlite3* Connection::handle() const
{
    if (!db_) throw DbError(u"数据库未打开"_qs);
    // Whoever reaches for the handle is about to read or write: not before
    // the full check has passed. (The connection itself is never const.)
    if (check_) const_cast<Connection*>(this)->awaitCheck();
    return db_;
}

bool Connection::checkPending() const { return check_ && !check_->done(); }
ServerSession& Connection::server() const
{
    if (!server_) throw DbError(u"数据库未打开"_qs);
    return *server_;
}

QString Connection::where() const
{
    if (server_) return server_->where();
    return file_.isEmpty() ? QString() : QFileInfo(file_).absoluteFilePath();
}

QString Connection::serverText(const QString& conninfo, const QString& schemaName)
{
    const QString schema = schemaName == ServerSession::defaultSchema() ? QString() : u"schema="_qs + schemaName + u';';
    return u"provider=PostgreSQL;"_qs + schema + u"server="_qs + conninfo;
}

QString Connection::serverOf(const QString& connectionText)
{
    // The conninfo is everything after "server=", so a ';' in it stays.
    const QString t = connectionText.trimmed();
    if (!t.startsWith(u"provider=PostgreSQL;"_qs, Qt::CaseInsensitive)) return {};
    const qsizetype at = t.indexOf(u"server="_qs, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : t.mid(at + 7).trimmed();
}

QString Connection::schemaOf(const QString& connectionText)
{
    // Only between the provider and "server=": the conninfo is not ours to read.
    const QString t = connectionText.trimmed();
    const qsizetype end = t.indexOf(u"server="_qs, 0, Qt::CaseInsensitive);
    const QString head = end < 0 ? t : t.left(end);
    for (const QString& part : head.split(u';')) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0 && part.left(eq).trimmed().compare(u"schema"_qs, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return ServerSession::defaultSchema();
}

QString Connection::workingLibraryText()
{
    const QString named = serverFileName();
    const bool hasServer = QFileInfo::exists(named);
    const bool hasFile = QFileInfo::exists(u"lendra.mdb"_qs);
    if (hasServer && hasFile)
        throw DbError(u"当前目录中同时有“lendra.connection”和“lendra.mdb”，无法确定使用哪一个图书馆。\n\n"
                      "“%1”和“%2”只能留下一个：使用数据库服务器时请把 lendra.mdb 移走，使用本机文件时请删去 lendra.connection。"_qs
                          .arg(QFileInfo(named).absoluteFilePath(), QFileInfo(u"lendra.mdb"_qs).absoluteFilePath()));
    if (!hasServer) return libraryText();
    if (const QString w = connectionFileWarning(); !w.isEmpty()) {
        std::fprintf(stderr, "%s\n", w.toUtf8().constData());
        std::fflush(stderr);
    }
    QFile f(named);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(u"无法读取“%1”：%2"_qs.arg(QFileInfo(named).absoluteFilePath(), f.errorString()));
    // One connection string or URI, and at most one "schema=NAME" line
    // (libpq has no keyword "schema"); blank lines and "#" comments are allowed.
    static const QRegularExpression schemaLine(u"^schema\\s*=\\s*(.*)$"_qs, QRegularExpression::CaseInsensitiveOption);
    QString conninfo, schemaName;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const QString l = line.trimmed();
        if (l.isEmpty() || l.startsWith(u'#')) continue;
        if (const auto m = schemaLine.match(l); m.hasMatch()) {
            if (!schemaName.isNull())
                throw DbError(u"“%1”只能有一行 schema="_qs.arg(QFileInfo(named).absoluteFilePath()));
            schemaName = m.captured(1).trimmed();
            try {
                ServerSession::checkSchemaName(schemaName);
            } catch (const DbError& e) {
                throw DbError(u"“%1”：%2"_qs.arg(QFileInfo(named).absoluteFilePath(), e.description()));
            }
            continue;
        }
        if (!conninfo.isEmpty())
            throw DbError(u"“%1”只能有一行连接字符串"_qs.arg(QFileInfo(named).absoluteFilePath()));
        conninfo = l;
    }
    if (conninfo.isEmpty()) throw DbError(u"“%1”中没有连接字符串"_qs.arg(QFileInfo(named).absoluteFilePath()));
    ServerSession::checkConninfo(conninfo);
    return serverText(conninfo, schemaName.isNull() ? ServerSession::defaultSchema() : schemaName);
}

QString Connection::dataSource(const QString& connectionText)
{
    const auto parts = connectionText.split(u';');
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) continue;
        if (part.left(eq).trimmed().compare(u"data source"_qs, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

QString Connection::cannotOpenMessage(const QString& file, const QString& reason, FileRefused::Reason kind)
{
    using R = FileRefused::Reason;
    // Started in the wrong folder is the usual cause: that comes first, then
    // how to make a library where there is none.
    if (kind == R::Missing && QFileInfo(file).fileName() == u"lendra.mdb"_qs)
        return u"请在存放 lendra.mdb 的文件夹中启动。\n没有找到“%1”。\n\n"
               "要在这个文件夹中新建图书馆，请在这里运行 “lendra-admin init”（创建 lendra.mdb 和第一个账号），然后再启动。"_qs
            .arg(file);
    QString advice;
    switch (kind) {
    case R::Missing:
    case R::Foreign:
        advice = u"请在该文件所在的目录中运行 “lendra-admin init” 创建一个新的图书馆数据库。"_qs;
        break;
    case R::Damaged:
    case R::Interrupted:
        advice = u"请用 “lendra-admin restore 备份文件” 从备份恢复图书馆数据库。"_qs;
        break;
    case R::Busy:
        advice = u"请稍后再试，或先关闭正在使用它的程序。"_qs;
        break;
    case R::Outdated:
        advice = u"请在该文件所在的目录中运行 “lendra-admin upgrade” 升级它（升级前会先备份）。"_qs;
        break;
    case R::Newer:
        advice = u"请用较新版本的 lendra 打开它；文件没有被改动。"_qs;
        break;
    case R::Other:
        advice = u"请检查该文件及其所在目录的访问权限和磁盘。"_qs;
        break;
    }
    return u"无法打开图书馆数据库文件“%1”：%2\n\n%3"_qs.arg(file, reason, advice);
}

bool harden(sqlite3* db)
{
    int on = -1;
    bool ok = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &on) == SQLITE_OK && on == 1;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &on) == SQLITE_OK && on == 0;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, &on) == SQLITE_OK && on == 0;
    ok = ok && sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, &on) == SQLITE_OK && on == 0;
    return ok;
}

void Connection::open(const QString& connectionText, FullCheck check, Versions versions)
{
    const QString conninfo = serverOf(connectionText);
    if (!conninfo.isEmpty()) return openServer(conninfo, true, schemaOf(connectionText), versions);
    const QString file = dataSource(connectionText);
    if (file.isEmpty()) throw DbError(u"连接字符串中没有 data source"_qs);
    openFile(file, false, check, versions);
}

void Connection::openReadOnly(const QString& file) { openFile(file, true, FullCheck::Now, Versions::Known); }

void Connection::rollBackInterrupted(const QString& file)
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !harden(db)) rc = SQLITE_MISUSE;
    // The first read rolls the journal back; the schema is only parsed.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "select count(*) from sqlite_schema", nullptr, nullptr, nullptr);
    const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw FileRefused(cannotOpenMessage(QFileInfo(file).absoluteFilePath(),
                                            u"上一次写入没有完成，回滚它的日志时出错（%1）"_qs.arg(why),
                                            FileRefused::Reason::Interrupted),
                          FileRefused::Reason::Interrupted, rc);
}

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
    case Reason::Foreign: return e.sqliteCode() ? u"这不是图书馆数据库文件"_qs : e.description();
    case Reason::Damaged: return e.sqliteCode() ? u"文件已损坏"_qs : e.description();
    case Reason::Interrupted: return u"文件已损坏：上一次写入没有完成，文件不完整（旁边的 -journal 日志尚未回滚）"_qs;
    case Reason::Busy: return u"文件正被其他程序使用"_qs;
    default: return e.description();
    }
}
} // namespace

namespace {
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
} // namespace

void Connection::openServer(const QString& conninfo, bool checkSchema, const QString& schemaName, Versions versions)
{
    close();
    auto session = std::make_unique<ServerSession>(conninfo, schemaName);
    server_ = std::move(session);
    // Both checks read the catalogue only, in a transaction that could not
    // write even if something in the database tried to.
    bool trusted = false;
    int version = 0;
    try {
        server_->beginSnapshot();
        pg_schema::checkOwner(*this);
        trusted = true;
        if (checkSchema) {
            version = pg_schema::storedVersion(*this);
            if (version <= schema::current().number) pg_schema::verify(*this, version);
        }
        server_->rollback();
    } catch (const DbError& e) {
        const QString shown = server_->where();
        close();
        if (e.isConnectionLost()) throw;
        if (!trusted) throw DbError(u"无法使用数据库服务器上的图书馆“%1”：%2"_qs.arg(shown, e.description()));
        throw DbError(u"无法使用数据库服务器上的图书馆“%1”：%2\n\n"
                      "请用 “lendra-admin init --server” 或 “lendra-admin migrate” 在一个空的数据库中建立图书馆。"_qs
                          .arg(shown, e.description()));
    }
    if (checkSchema &&
        (version > schema::current().number || (version < schema::current().number && versions == Versions::Current))) {
        const QString shown = server_->where();
        close();
        if (version > schema::current().number)
            throw FileRefused(u"无法使用数据库服务器上的图书馆“%1”：%2。\n\n请用较新版本的 lendra 连接它；数据库没有被改动。"_qs.arg(
                                  shown, versions::newerText(version)),
                              FileRefused::Reason::Newer);
        throw FileRefused(u"无法使用数据库服务器上的图书馆“%1”：%2。\n\n请先关闭各借还台上的程序，再在一台借还台上运行 “lendra-admin upgrade” 升级它（升级前会先备份）。"_qs
                              .arg(shown, versions::outdatedText(version, true)),
                          FileRefused::Reason::Outdated);
    }
    version_ = version;
}

void Connection::upgradeSchema(const std::function<void()>& first)
{
    const int from = schemaVersion();
    if (from <= 0 || from >= schema::current().number) return;
    const QStringList steps =
        isServer() ? pg_schema::upgradeStatements(from) : sqlite_schema::upgradeStatements(from);
    Transaction tx(*this);
    if (first) first();
    for (const QString& st : steps) exec(st);
    // What the steps made is checked as strictly as any library before it counts.
    if (isServer()) pg_schema::verify(*this);
    else sqlite_schema::check(handle());
    tx.commit();
    version_ = schema::current().number;
}

void Connection::openFile(const QString& file, bool readOnly, FullCheck check, Versions versions)
{
    close();
    const QString shown = QFileInfo(file).absoluteFilePath();
    auto refuse = [&](const QString& reason, Reason kind, int code = 0) {
        if (db_) { sqlite3_close_v2(db_); db_ = nullptr; }
        if (holdFd_ >= 0) ::close(holdFd_);
        holdFd_ = -1;
        file_.clear();
        throw FileRefused(cannotOpenMessage(shown, reason, kind), kind, code);
    };
    auto fail = [&](const DbError& e, Reason ours) {
        const Reason r = reasonOf(e, ours);
        refuse(describe(e, r), r, e.sqliteCode());
    };
    // SQLite would create a missing file even for a plain open of a
    // directory entry that vanished; checking first keeps the message clear.
    QFileInfo info(file);
    if (!info.exists()) refuse(u"文件不存在"_qs, Reason::Missing);
    if (!info.isFile()) refuse(u"这不是一个文件"_qs, Reason::Foreign);

    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const QByteArray path = file.toUtf8();
    QByteArray name = path;
    if (readOnly && idleWalFile(file)) {
        name = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toEncoded() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) refuse(u"无法打开（%1）"_qs.arg(QString::fromUtf8(sqlite3_errstr(rc))), Reason::Other, rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    if (!harden(db_)) refuse(u"无法设置数据库连接的安全选项"_qs, Reason::Other);
    file_ = file;
    // The shared lock says "a program has this library open" to restore,
    // which otherwise finds that only through /proc, and /proc hides the
    // files of a program that switched core dumps off.
    holdFd_ = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (holdFd_ >= 0) ::flock(holdFd_, LOCK_SH | LOCK_NB);
    readOnly_ = readOnly;

    // The schema first: until it is known to be ours, no row is read and no
    // check that evaluates the file's own definitions runs.
    int version = 0;
    try {
        version = sqlite_schema::storedVersion(db_);
        if (version <= schema::current().number) sqlite_schema::check(db_, version);
    } catch (const DbError& e) {
        fail(e, Reason::Foreign);
    }
    if (version > schema::current().number) refuse(versions::newerText(version), Reason::Newer);
    if (version < schema::current().number && versions == Versions::Current)
        refuse(versions::outdatedText(version, false), Reason::Outdated);
    version_ = version;
    // quick_check reads every page, so it also tells a damaged file.
    try {
        if (!readOnly) {
            // DELETE keeps the library one single file; FULL survives power loss.
            exec(u"PRAGMA journal_mode=DELETE"_qs);
        }
        exec(u"PRAGMA synchronous=FULL"_qs);
        // Every page read this session has its cells' sizes checked, so a
        // page damaged after the check still stops with an error.
        exec(u"PRAGMA cell_size_check=ON"_qs);
        exec(u"PRAGMA cache_size=-" LENDRA_MAIN_CACHE_KIB ""_qs);
        if (check == FullCheck::Now) {
            if (scalar(u"PRAGMA quick_check"_qs).toString() != u"ok"_qs) refuse(u"文件已损坏"_qs, Reason::Damaged);
            verified_ = true;
        } else {
            // The accounts and the two category tables are read at once
            // after the login; they are small, so checking them costs little.
            for (const char16_t* table : {u"系统管理", u"读者类别", u"图书类别"}) {
                if (scalar(u"PRAGMA quick_check(%1)"_qs.arg(QStringView(table))).toString() != u"ok"_qs)
                    refuse(u"文件已损坏"_qs, Reason::Damaged);
            }
        }
    } catch (const FileRefused&) {
        throw;
    } catch (const DbError& e) {
        fail(e, Reason::Damaged);
    }
    if (check == FullCheck::Background) check_ = std::make_unique<BackgroundCheck>(path);
}

void Connection::awaitCheck()
{
    if (!check_) return;
    check_->wait();
    const std::unique_ptr<BackgroundCheck> done = std::move(check_);
    if (done->code() == 0 && done->result() == u"ok"_qs) {
        verified_ = true;
        return;
    }
    const QString shown = QFileInfo(file_).absoluteFilePath();
    const DbError e = done->code() ? DbError(QString::fromUtf8(sqlite3_errstr(done->code())), done->code())
                                   : DbError(u"文件已损坏"_qs);
    const Reason r = reasonOf(e, Reason::Damaged);
    close();
    throw FileRefused(cannotOpenMessage(shown, describe(e, r), r), r, e.sqliteCode());
}

void Connection::close()
{
    server_.reset();
    // A check still running is stopped; its file was never verified, so
    // nothing below writes to it.
    check_.reset();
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
    version_ = 0;
    file_.clear();
}

bool Connection::inTransaction() const
{
    if (server_) return server_->inTransaction();
    return db_ && !sqlite3_get_autocommit(db_);
}

DbError Connection::error(int rc) const
{
    const int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
    const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(u"数据库正被其他程序使用，请稍后再试"_qs, ext);
    case SQLITE_READONLY:
        return DbError(u"数据库文件是只读的，无法保存修改"_qs, ext);
    case SQLITE_FULL:
        // SQLite says "full" too when the loan numbering has no number left.
        if (db_ && sqlite3_exec(db_, "select 1 from sqlite_sequence where seq = 9223372036854775807",
                                [](void*, int, char**, char**) { return 1; }, nullptr, nullptr) == SQLITE_ABORT)
            return DbError(DbError::loanNumbersExhausted(), ext);
        return DbError(u"磁盘已满，修改未能保存"_qs, ext);
    case SQLITE_IOERR:
        return DbError(u"读写数据库文件时出错，修改未能保存"_qs, ext);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DbError(u"数据库文件已损坏"_qs, ext);
    case SQLITE_CANTOPEN:
        return DbError(u"无法打开数据库文件"_qs, ext);
    case SQLITE_CONSTRAINT:
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) {
            // detail reads "UNIQUE constraint failed: 表.列"
            const qsizetype colon = detail.lastIndexOf(u": "_qs);
            const QString col = colon >= 0 ? detail.mid(colon + 2).section(u'.', 1) : QString();
            return DbError(col.isEmpty() ? u"与已有记录重复"_qs : u"“%1”与已有记录重复"_qs.arg(col), ext);
        }
        if (ext == SQLITE_CONSTRAINT_NOTNULL) {
            const QString col = detail.section(u'.', 1);
            return DbError(col.isEmpty() ? u"缺少必填的值"_qs : u"“%1”不能为空"_qs.arg(col), ext);
        }
        return DbError(u"值不符合数据表的要求"_qs, ext);
    default:
        return DbError(u"数据库操作失败：%1"_qs.arg(detail), ext);
    }
}

void bindValues(sqlite3_stmt* st, const QVariantList& binds)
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
        default: {
            const QByteArray u8 = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, idx, u8.constData(), int(u8.size()), SQLITE_TRANSIENT);
        }
        }
        // A value that is not bound must not run as NULL or be dropped.
        if (rc != SQLITE_OK)
            throw DbError(u"无法把第 %1 个值交给数据库（%2）"_qs.arg(idx).arg(QString::fromUtf8(sqlite3_errstr(rc))), rc);
    }
}

sqlite3_stmt* Connection::acquire(const QString& sql)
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
        throw DbError(u"一次只能执行一条 SQL 语句"_qs);
    }
    return st;
}

void Connection::release(const QString& sql, sqlite3_stmt* st)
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

void Connection::dropCache()
{
    for (sqlite3_stmt* st : std::as_const(idle_)) sqlite3_finalize(st);
    idle_.clear();
}

Statement::Statement(Connection& conn, const QString& sql, const QVariantList& binds) : conn_(conn), sql_(sql)
{
    if (conn.isServer()) {
        // The server sends the whole result at once; step() walks it.
        res_ = conn.server().run(sql, binds);
        return;
    }
    st_ = conn.acquire(sql);
    try {
        bindValues(st_, binds);
    } catch (...) {
        conn.release(sql, st_);
        throw;
    }
}

Statement::~Statement()
{
    if (res_) PQclear(res_);
    else conn_.release(sql_, st_);
}

int Statement::changes() const
{
    if (res_) return std::atoi(PQcmdTuples(res_));
    return sqlite3_changes(conn_.handle());
}

bool Statement::step()
{
    if (res_) return ++row_ < PQntuples(res_);
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw conn_.error(rc);
}

int Statement::columnCount() const { return res_ ? PQnfields(res_) : sqlite3_column_count(st_); }

QVariant Statement::value(int col) const
{
    if (res_) {
        if (PQgetisnull(res_, row_, col)) return {};
        const char* p = PQgetvalue(res_, row_, col);
        switch (PQftype(res_, col)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
            return QVariant(qlonglong(std::strtoll(p, nullptr, 10)));
        case 700:  // float4
        case 701:  // float8
        case 1700: // numeric
            return QVariant(std::strtod(p, nullptr));
        default:
            return QVariant(QString::fromUtf8(p, PQgetlength(res_, row_, col)));
        }
    }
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

int Connection::exec(const QString& sql, const QVariantList& binds)
{
    Statement st(*this, sql, binds);
    while (st.step()) {}
    return st.changes();
}

qint64 Connection::insert(const QString& table, const QString& sql, const QVariantList& binds)
{
    if (server_) {
        const QString id = schema::identityColumn(table);
        Statement st(*this, sql + u" returning "_qs + id, binds);
        if (!st.step()) throw DbError(u"新记录未能保存"_qs);
        return st.value(0).toLongLong();
    }
    exec(sql, binds);
    return sqlite3_last_insert_rowid(db_);
}

QVariant Connection::scalar(const QString& sql, const QVariantList& binds)
{
    Statement st(*this, sql, binds);
    if (!st.step()) return {};
    return st.value(0);
}

Transaction::Transaction(Connection& conn) : conn_(conn)
{
    if (conn_.isServer()) conn_.server().beginTransaction();
    else conn_.exec(u"BEGIN IMMEDIATE"_qs);
}

Transaction::~Transaction()
{
    if (conn_.isServer()) {
        if (!done_) conn_.server().rollback();
        return;
    }
    if (!done_ && conn_.inTransaction()) sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    if (conn_.isServer()) {
        conn_.server().command("COMMIT");
        conn_.server().endTransaction();
    } else {
        conn_.exec(u"COMMIT"_qs);
    }
    done_ = true;
}

ReadSnapshot::ReadSnapshot(Connection& conn) : conn_(conn)
{
    if (conn_.isServer()) {
        conn_.server().beginSnapshot();
        return;
    }
    conn_.exec(u"PRAGMA query_only=ON"_qs);
    try {
        conn_.exec(u"BEGIN DEFERRED"_qs);
    } catch (...) {
        sqlite3_exec(conn_.handle(), "PRAGMA query_only=OFF", nullptr, nullptr, nullptr);
        throw;
    }
}

ReadSnapshot::~ReadSnapshot()
{
    if (conn_.isServer()) {
        conn_.server().rollback();
        return;
    }
    if (!conn_.isOpen()) return;
    if (conn_.inTransaction()) sqlite3_exec(conn_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(conn_.handle(), "PRAGMA query_only=OFF", nullptr, nullptr, nullptr);
}

Connection::Numbering Connection::loanNumbering()
{
    Numbering n;
    if (!server_) {
        // AUTOINCREMENT keeps the last number in sqlite_sequence; no row yet means none given.
        n.last = scalar(u"select coalesce((select seq from sqlite_sequence where name = '借阅信息'), 0)"_qs).toLongLong();
        n.max = std::numeric_limits<qint64>::max();
        return n;
    }
    // The last value is known only once the sequence has given one (or
    // was set as given); before that the server says null.
    Statement st(*this,
                 u"select coalesce(pg_catalog.pg_sequence_last_value(q.seqrelid)::text, ''), q.seqmax::text "
                 "from pg_catalog.pg_sequence q "
                 "where q.seqrelid = pg_catalog.pg_get_serial_sequence('借阅信息', '借阅编号')::pg_catalog.regclass"_qs);
    if (!st.step()) throw DbError(u"找不到借阅编号的序列"_qs);
    const QString last = st.value(0).toString();
    const bool called = !last.isEmpty();
    n.last = called ? last.toLongLong() : -1;
    n.max = st.value(1).toString().toLongLong();
    return n;
}
