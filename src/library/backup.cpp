// Backup and restore of the library file. Copies are always made through
// the engine's online copy (filecopy.h), never by copying bytes: a byte copy
// taken while the program writes can be torn.
#include "admin.h"
#include "connection.h"
#include "filecopy.h"
#include "fileholders.h"
#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(backup)
};
} // namespace

namespace admin {
namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }
QString shown(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

// integrity_check reads every page and every index; "ok" or what it found.
QString integrity(const QString& file)
{
    Connection c;
    c.openReadOnly(file); // also checks the schema
    return integrityReport(c);
}

// SQLite's files beside a database: the rollback journal and, in WAL mode,
// the log and its index.
const char* const kSideFiles[] = {"-journal", "-wal", "-shm"};

// Removes a file that is no library (any more) and what SQLite left beside it.
void removeWithSideFiles(const QString& file)
{
    QFile::remove(file);
    for (const char* side : kSideFiles) QFile::remove(file + QLatin1String(side));
}

// Copies the library `source` into the new file `dest` and checks the copy;
// removes `dest` on any failure.
void verifiedCopy(const QString& source, const QString& dest, const Progress& progress, int pagesPerStep)
{
    Connection src;
    src.openReadOnly(source);
    try {
        filecopy::copyInto(src, dest, progress, pagesPerStep);
        src.close();
        const QString result = integrity(dest);
        if (result != u"ok"_s) throw DbError(Texts::tr("复制出的文件没有通过完整性检查：%1").arg(result));
    } catch (...) {
        removeWithSideFiles(dest);
        throw;
    }
}

void syncDir(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa{}, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

QString inUseMessage(const QString& library, const QString& who)
{
    return Texts::tr("图书馆数据库“%1”正在使用中%2，不能恢复。请先关闭打开它的程序（lendra 等），再运行恢复。").arg(
        shown(library), who.isEmpty() ? QString() : Texts::tr("（%1）").arg(who));
}

std::function<void()>& lockedHook()
{
    static std::function<void()> hook;
    return hook;
}

// Removes a temporary copy (and its side files) unless it was put in place.
// While it lives it holds an exclusive flock on the copy, which tells a
// later run that the copy is still being made.
struct TemporaryCopy {
    QString file;
    bool placed = false;
    int lockFd = -1;
    TemporaryCopy() = default;
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;
    ~TemporaryCopy()
    {
        if (!placed && !file.isEmpty()) removeWithSideFiles(file);
        if (lockFd >= 0) ::close(lockFd);
    }
};

const QStringList kTemporaryNames = {u".lendra-restore-*"_s, u".lendra-backup-*"_s};

// A new private file `prefix`XXXXXX in dir, locked for as long as `copy` lives.
void makeTemporary(const QString& dir, const QString& prefix, TemporaryCopy& copy)
{
    QByteArray tmpl = QFile::encodeName(dir + u'/' + prefix + u"XXXXXX"_s);
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) throw DbError(Texts::tr("无法在“%1”中创建临时文件：%2").arg(dir, sysError()));
    copy.file = QFile::decodeName(tmpl);
    copy.lockFd = fd;
    ::flock(fd, LOCK_EX | LOCK_NB); // ours alone: the name was just made
}

// Temporary copies that a killed backup or restore left behind: no process
// holds them open and none holds their lock.
void dropStaleTemporaries(const QString& dir)
{
    const QStringList names = QDir(dir).entryList(kTemporaryNames, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names) {
        const QString f = QDir(dir).filePath(n);
        if (!fileholders::processesUsing(f).isEmpty()) continue;
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeWithSideFiles(f);
        ::close(fd);
    }
}

// The same path with every folder's symbolic links resolved.
QString realPath(const QString& file)
{
    const QFileInfo info(file);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (dir.isEmpty() ? info.absolutePath() : dir) + u'/' + info.fileName();
}

} // namespace

void backup(const QString& source, const QString& dest, const Progress& progress, int pagesPerStep)
{
    // SQLite keeps these files beside the library; a copy under one of
    // those names would be taken for its journal.
    const QString target = realPath(dest);
    const QString libPath = realPath(QFileInfo(source).isSymLink() ? QFileInfo(source).canonicalFilePath() : source);
    for (const QString& suffix : {u"-journal"_s, u"-wal"_s, u"-shm"_s})
        if (target == libPath + suffix || target == realPath(source) + suffix)
            throw DbError(Texts::tr("备份失败：“%1”是图书馆数据库自己的日志文件名，请换一个文件名").arg(shown(dest)));
    dropStaleTemporaries(QFileInfo(dest).absolutePath());
    // The copy is made under a temporary name and given its own name only
    // when checked, so a killed backup never leaves a file that looks whole.
    // It is readable by no one the library itself keeps out.
    output::NewFile staged(dest, output::Existing::Refuse, output::libraryMode(source));
    try {
        verifiedCopy(source, staged.temporaryPath(), progress, pagesPerStep);
        staged.commit();
    } catch (const DbError& e) {
        throw DbError(Texts::tr("备份失败，没有留下备份文件：%1").arg(e.description()), e.sqliteCode());
    }
}

namespace {
// One restore, in the order it runs: check the source, refuse what is
// unsafe, stage a checked copy beside the library, swap it in. Every
// failure throws; the staged copy goes with its guard.
struct RestorePlan {
    QString from, library, bak, bakJournal, dir;
    bool existing = false;
};

void checkSource(const RestorePlan& p)
{
    const QString& from = p.from;
    // The copy to restore must be a sound library before anything is touched.
    QString result;
    try {
        result = integrity(from);
    } catch (const DbError& e) {
        // Only the first line: the advice to create a new library does not fit here.
        throw DbError(Texts::tr("不能用它来恢复。%1").arg(e.description().section(u'\n', 0, 0)), e.sqliteCode());
    }
    if (result != u"ok"_s)
        throw DbError(Texts::tr("“%1”没有通过完整性检查，不能用来恢复：%2").arg(shown(from), result));

}

void refuseUnsafe(const RestorePlan& p)
{
    const QString &from = p.from, &library = p.library, &bak = p.bak, &bakJournal = p.bakJournal;
    if (p.existing) {
        if (sameFile(from, library)) throw DbError(Texts::tr("“%1”就是当前的图书馆数据库，无需恢复").arg(shown(from)));
        if (QFileInfo::exists(bak) || QFileInfo::exists(bakJournal))
            throw DbError(Texts::tr("“%1”已经存在（上一次恢复时保存的原数据库）。请先把它移到别处或删除，再恢复。").arg(shown(bak)));
        // SQLite holds no lock while the program is idle, so an open file
        // is found through /proc as well.
        const QStringList users = fileholders::processesUsing(library);
        if (!users.isEmpty()) throw DbError(inUseMessage(library, users.join(Texts::tr("、"))));
        if (fileholders::heldOpen(library)) throw DbError(inUseMessage(library, {}));
    }

}

void stage(const RestorePlan& p, TemporaryCopy& copy)
{
    const QString &from = p.from, &library = p.library, &dir = p.dir;
    // A checked copy beside the library, so that putting it in place is one
    // atomic rename on the same file system.
    makeTemporary(dir, u".lendra-restore-"_s, copy);
    const QString tmp = copy.file;
    const QByteArray tmpl = QFile::encodeName(tmp);
    {
        // mkstemp makes the file private; the restored library keeps the
        // access of the one it replaces (or that of a new file).
        struct stat old{};
        mode_t mode = 0600; // a new library is the owner's only
        if (p.existing && ::stat(QFile::encodeName(library).constData(), &old) == 0) mode = old.st_mode & 07777;
        else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode &= ~mask;
        }
        ::chmod(tmpl.constData(), mode);
    }
    verifiedCopy(from, tmp, {}, 1024);
    // A backup of an older version comes back at the current one, by the
    // same steps as an upgrade, before it takes the library's place.
    Connection staged;
    staged.open(u"data source="_s + tmp, Connection::FullCheck::Now, Connection::Versions::Known);
    staged.upgradeSchema();
}

bool swapIn(const RestorePlan& p, TemporaryCopy& copy)
{
    const QString &library = p.library, &bak = p.bak, &dir = p.dir;
    if (!p.existing) {
        if (::rename(QFile::encodeName(copy.file).constData(), QFile::encodeName(library).constData()) != 0) {
            const QString why = sysError();
            throw DbError(Texts::tr("无法放置恢复的数据库：%1").arg(why));
        }
        copy.placed = true;
        syncDir(dir);
        return false;
    }

    // The exclusive lock keeps out any program (also another user's) for
    // the moment of the swap; it also rolls back a half-done write, so the
    // file kept as .bak is consistent. The probe is opened first and closed
    // last, so that it never releases the lock.
    const fileholders::OpenProbe probe(library);
    filecopy::ExclusiveLock lock(library);
    if (lock.state() == filecopy::ExclusiveLock::State::Busy) throw DbError(inUseMessage(library, {}));
    // Any other failure means the file is no usable database (which is why
    // one restores it); no process has it open, so it is replaced as it is.
    // A program may have opened it between the first look and the lock.
    if (const QStringList users = fileholders::processesUsing(library); !users.isEmpty())
        throw DbError(inUseMessage(library, users.join(Texts::tr("、"))));
    if (probe.held()) throw DbError(inUseMessage(library, {}));
    if (lockedHook()) lockedHook()();

    const QByteArray libPath = QFile::encodeName(library);
    const QByteArray bakPath = QFile::encodeName(bak);
    // A hard link keeps the old file as .bak without a moment in which no
    // lendra.mdb exists; it fails if .bak appeared meanwhile.
    if (::link(libPath.constData(), bakPath.constData()) != 0) {
        const int linkErr = errno;
        if (linkErr == EEXIST || QFileInfo::exists(bak) ||
            ::rename(libPath.constData(), bakPath.constData()) != 0) {
            errno = linkErr;
            const QString why = sysError();
            throw DbError(Texts::tr("无法把原数据库保存为“%1”：%2").arg(shown(bak), why));
        }
    }
    // What SQLite left beside the old file belongs to it: beside the
    // restored one a journal would be played back into it, and a -wal read
    // as part of it.
    QStringList moved;
    for (const char* side : kSideFiles) {
        const QByteArray from = QFile::encodeName(library + QLatin1String(side));
        const QByteArray to = QFile::encodeName(bak + QLatin1String(side));
        if (QFileInfo::exists(QFile::decodeName(from)) && !QFileInfo::exists(QFile::decodeName(to)) &&
            ::rename(from.constData(), to.constData()) == 0)
            moved << QLatin1String(side);
    }
    if (::rename(QFile::encodeName(copy.file).constData(), libPath.constData()) != 0) {
        const QString why = sysError();
        // Put the old file back where it was if the link moved it.
        if (!QFileInfo::exists(library)) ::rename(bakPath.constData(), libPath.constData());
        else ::unlink(bakPath.constData());
        for (const QString& side : std::as_const(moved))
            ::rename(QFile::encodeName(bak + side).constData(), QFile::encodeName(library + side).constData());
        throw DbError(Texts::tr("无法放置恢复的数据库：%1").arg(why));
    }
    copy.placed = true;
    syncDir(dir);
    lock.release(); // the lock was on the old file, now .bak; nothing was written
    return true;
}
} // namespace

void setRestoreLockedHook(std::function<void()> hook) { lockedHook() = std::move(hook); }

void checkRestoreSource(const QString& from)
{
    RestorePlan p;
    p.from = from;
    checkSource(p);
}

bool restore(const QString& from, const QString& libraryName)
{
    // A library that is a symbolic link is restored where it points, and
    // its .bak kept beside that file: the link then names the restored one.
    const QFileInfo named(libraryName);
    RestorePlan p;
    p.from = from;
    p.library = named.isSymLink() ? named.canonicalFilePath() : libraryName;
    if (p.library.isEmpty())
        throw DbError(Texts::tr("“%1”是一个指向不存在文件的符号链接，不能恢复").arg(named.absoluteFilePath()));
    p.dir = QFileInfo(p.library).absolutePath();
    p.bak = p.library + u".bak"_s;
    p.bakJournal = p.bak + u"-journal"_s;
    dropStaleTemporaries(p.dir);

    checkSource(p);
    p.existing = QFileInfo::exists(p.library);
    refuseUnsafe(p);
    TemporaryCopy copy;
    stage(p, copy);
    return swapIn(p, copy);
}

} // namespace admin
