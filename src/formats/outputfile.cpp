/*
 * Builds each file under a random hidden name in the target's own directory and moves it onto the
 * target in commit(). The NewFile constructor checks the target, clears leftovers and opens the
 * temporary file; the caller then fills it, and commit() flushes, syncs and renames. The target
 * can change in between, so refuseTarget() is asked again on several paths through commit().
 * lockFd_ carries the lock that makes dropStale() pass over a live file, and placed_ tells the
 * destructor whether the temporary file is still there to delete.
 */
#include "outputfile.h"
#include "dberror.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the free functions here a tr() with its own translation context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(outputfile)
};
} // namespace

namespace output {

namespace {
const char kPrefix[] = ".lendra-new-";

QString sysError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }
QString shown(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Makes the new name durable, since syncing a file does not cover its directory entry. Failure is
// ignored: the file is already in place.
void syncDir(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

[[noreturn]] void refuseLink(const QString& path)
{
    throw DbError(Texts::tr("“%1”是一个符号链接，没有写入它，也没有写入它指向的地方。请换一个文件名。").arg(shown(path)));
}
[[noreturn]] void refuseExisting(const QString& path)
{
    throw DbError(Texts::tr("“%1”已经存在，不会覆盖它。").arg(shown(path)));
}
} // namespace

int libraryMode(const QString& library)
{
    struct stat st{};
    if (::stat(QFile::encodeName(library).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return 0600;
    // Keeps read and write bits only, so a library with 0755 gives 0644.
    return int(st.st_mode & 0666);
}

QString besideFile(const QString& source, const QString& tag)
{
    const QFileInfo info(source);
    // Only the last suffix counts: "a.tar.gz" with the tag "-x" becomes "a.tar-x.gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : u"."_s + info.suffix();
    const QString stem = info.dir().filePath(info.completeBaseName() + tag);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem + suffix : u"%1-%2%3"_s.arg(stem).arg(n).arg(suffix);
        // exists() follows links and is false for a dangling one, so isSymLink() has to catch that
        // case.
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
    }
}

void refuseTarget(const QString& path, Existing existing)
{
    if (path.isEmpty()) throw DbError(Texts::tr("没有给出文件名。"));
    struct stat st{};
    // lstat() sees a link itself, not its destination. ENOENT is the one failure that means the
    // name is free.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) return;
        throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path), sysError(errno)));
    }
    if (S_ISLNK(st.st_mode)) refuseLink(path);
    if (!S_ISREG(st.st_mode)) throw DbError(Texts::tr("“%1”不是普通文件，没有写入它。请换一个文件名。").arg(shown(path)));
    if (existing == Existing::Refuse) refuseExisting(path);
}

void dropStale(const QString& dir)
{
    // The prefix starts with a dot, so without QDir::Hidden nothing would be listed.
    const QStringList names =
        QDir(dir).entryList({QString::fromLatin1(kPrefix) + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& n : names) {
        const QByteArray f = QFile::encodeName(QDir(dir).filePath(n));
        const int fd = ::open(f.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // The kernel drops a flock when its last descriptor closes, even after a kill, so a lock
        // obtained here marks a leftover.
        struct stat st{};
        // Only our own: a writer holds the lock for as long as it lives.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(f.constData());
            ::unlink((f + "-journal").constData());
        }
        ::close(fd);
    }
}

NewFile::NewFile(const QString& path, Existing existing, int mode) : path_(path), existing_(existing)
{
    refuseTarget(path, existing);
    const QString dir = QFileInfo(path).absolutePath();
    dropStale(dir);
    if (mode < 0) mode = libraryMode();
    mode &= 0666;
    for (int attempt = 0; lockFd_ < 0; ++attempt) {
        const QString name = QString::fromLatin1(kPrefix) +
                             QString::number(QRandomGenerator::system()->generate64(), 36);
        temp_ = QDir(dir).filePath(name);
        const int fd = ::open(QFile::encodeName(temp_).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        if (fd >= 0) {
            lockFd_ = fd;
            break;
        }
        // Only a name collision draws another name: attempts 0 to 50 may collide, attempt 51
        // throws.
        if (errno != EEXIST || attempt > 50) {
            // Saved first, because later calls may overwrite errno.
            const int err = errno;
            temp_.clear();
            throw DbError(Texts::tr("无法在“%1”中创建文件：%2").arg(dir, sysError(err)));
        }
    }
    // Exactly the bits asked for, whatever the umask says.
    ::fchmod(lockFd_, mode_t(mode));
    ::flock(lockFd_, LOCK_EX | LOCK_NB);
    // DontCloseHandle lets commit() close file_ and still sync through lockFd_, with the lock
    // kept.
    if (!file_.open(lockFd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        // The destructor does not run when a constructor throws, so the descriptor and the file
        // are released by hand.
        const QString why = file_.errorString();
        ::close(lockFd_);
        ::unlink(QFile::encodeName(temp_).constData());
        lockFd_ = -1;
        throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path), why));
    }
}

NewFile::~NewFile()
{
    file_.close();
    if (!placed_ && !temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        ::unlink(QFile::encodeName(temp_ + u"-journal"_s).constData());
    }
    if (lockFd_ >= 0) ::close(lockFd_);
}

void NewFile::commit()
{
    if (placed_) return;
    // Checked before close(), which ignores errors from its own flush.
    const bool flushed = file_.flush() && file_.error() == QFileDevice::NoError;
    const QString why = file_.errorString();
    file_.close();
    if (!flushed) throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path_), why));
    // Synced before the rename, so that the final name cannot reach the disk ahead of the content.
    if (::fsync(lockFd_) != 0) throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path_), sysError(errno)));
    const QByteArray from = QFile::encodeName(temp_), to = QFile::encodeName(path_);
    if (existing_ == Existing::Replace) {
        // rename() replaces the name itself, never what a link points to;
        // a link that appeared since the first look is still refused.
        refuseTarget(path_, existing_);
        if (::rename(from.constData(), to.constData()) != 0)
            throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path_), sysError(errno)));
    } else if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            refuseTarget(path_, existing_); // says link or existing file
            // Reached only when the name was taken at the rename but free again at the look just
            // above.
            refuseExisting(path_);
        }
        // These two mean the flag or the call is unsupported; any other error is final.
        if (errno != EINVAL && errno != ENOSYS)
            throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path_), sysError(errno)));
        // A file system without that rename: a hard link never replaces
        // anything either; one without links (a FAT stick) has no symbolic
        // links to fear, so the last look and a rename do.
        if (::link(from.constData(), to.constData()) == 0) {
            ::unlink(from.constData());
        } else {
            refuseTarget(path_, existing_);
            if (::rename(from.constData(), to.constData()) != 0)
                throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path_), sysError(errno)));
        }
    }
    // The temporary name is gone from here on, so the destructor must not unlink it.
    placed_ = true;
    syncDir(QFileInfo(path_).absolutePath());
}

void write(const QString& path, const QByteArray& bytes, Existing existing, int mode)
{
    NewFile f(path, existing, mode);
    // Throwing destroys f, which removes the temporary file and leaves the target untouched.
    if (f.device().write(bytes) != bytes.size())
        throw DbError(Texts::tr("无法写入“%1”：%2").arg(shown(path), f.device().errorString()));
    f.commit();
}

} // namespace output
