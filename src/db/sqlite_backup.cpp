// Backup and the restore's lock, in SQLite's terms. Copies are always made
// through SQLite's online backup, never by copying bytes: a byte copy taken
// while the program writes can be torn.
#include "connection.h"
#include "filecopy.h"
#include "sqlite_engine.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(sqlite_backup)
};
} // namespace

namespace filecopy {
namespace {
struct Db {
    sqlite3* h = nullptr;
    ~Db() { close(); }
    void close()
    {
        if (h) sqlite3_close_v2(h);
        h = nullptr;
    }
    QString message() const { return h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString(); }
};
QString shown(const QString& file) { return QFileInfo(file).absoluteFilePath(); }
} // namespace

void copyInto(Connection& source, const QString& dest, const Progress& progress, int pagesPerStep)
{
    sqlite3* src = sqliteHandle(source);
    if (!src) throw DbError(Texts::tr("只能复制图书馆数据库文件"));
    Db d;
    if (sqlite3_open_v2(QFile::encodeName(dest).constData(), &d.h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw DbError(Texts::tr("无法打开“%1”：%2").arg(shown(dest), d.message()));
    if (!harden(d.h)) throw DbError(Texts::tr("无法设置数据库连接的安全选项"));
    sqlite3_busy_timeout(d.h, 5000);
    sqlite3_exec(d.h, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_backup* b = sqlite3_backup_init(d.h, "main", src, "main");
    if (!b) throw DbError(Texts::tr("无法开始复制：%1").arg(d.message()));

    // A write by another connection makes the next step start over. Small
    // steps let the program's saves through between them; should a busy
    // writer restart the copy again and again, the rest goes in one step,
    // which holds the read lock until it is done.
    int restarts = 0;
    int lastRemaining = -1;
    int busyWaits = 0;
    int rc = SQLITE_OK;
    for (;;) {
        rc = sqlite3_backup_step(b, restarts >= 3 ? -1 : std::max(1, pagesPerStep));
        const int total = sqlite3_backup_pagecount(b);
        const int remaining = sqlite3_backup_remaining(b);
        if (rc == SQLITE_DONE) {
            if (progress) progress(total, total);
            break;
        }
        if (rc == SQLITE_OK) {
            if (lastRemaining >= 0 && remaining > lastRemaining) ++restarts;
            lastRemaining = remaining;
            busyWaits = 0;
            if (progress) progress(total - remaining, total);
            continue;
        }
        if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
            // Another process is committing; its write lasts milliseconds.
            if (++busyWaits > 3000) break; // 30 s without a single step
            sqlite3_sleep(10);
            continue;
        }
        break;
    }
    const int finish = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        const int code = rc != SQLITE_DONE ? rc : finish;
        if ((code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED)
            throw DbError(Texts::tr("图书馆数据库一直被其他程序占用，无法复制"), code);
        throw DbError(Texts::tr("复制时出错：%1").arg(QString::fromUtf8(sqlite3_errstr(code))), code);
    }
    // The pages carry the source's header, WAL mode included; the copy is
    // one file in rollback-journal mode, as every library is.
    QByteArray mode;
    sqlite3_exec(
        d.h, "PRAGMA journal_mode=DELETE",
        [](void* out, int, char** values, char**) {
            *static_cast<QByteArray*>(out) = values[0] ? values[0] : "";
            return 0;
        },
        &mode, nullptr);
    if (mode != "delete") throw DbError(Texts::tr("无法把复制出的文件设为单一文件（回滚日志）模式：%1").arg(d.message()));
}

ExclusiveLock::ExclusiveLock(const QString& file)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString why = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
        sqlite3_close_v2(h);
        throw DbError(Texts::tr("无法打开“%1”：%2").arg(shown(file), why));
    }
    db_ = h;
    harden(h);
    sqlite3_busy_timeout(h, 1000);
    sqlite3_exec(h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) state_ = State::Held;
    else if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) state_ = State::Busy;
    else state_ = State::Unusable;
}

void ExclusiveLock::release()
{
    if (db_) sqlite3_close_v2(static_cast<sqlite3*>(db_));
    db_ = nullptr;
}

} // namespace filecopy
