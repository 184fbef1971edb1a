/*
 * Tells in two ways whether a file is in use. processesUsing compares the file with the
 * descriptors under /proc and can name the holders; OpenProbe tries a lock and learns only that
 * someone's lock conflicts. They are independent, and neither waits for the other program.
 */
#include "fileholders.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(fileholders)
};
} // namespace

namespace fileholders {

// Also empty when the file itself cannot be looked at, so an empty list does not prove that nobody
// holds it.
QStringList processesUsing(const QString& file)
{
    struct stat target{};
    if (::stat(QFile::encodeName(file).constData(), &target) != 0) return {};
    const QString self = QString::number(::getpid());
    QStringList found;
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid == self) continue;
        const QString fdDir = u"/proc/%1/fd"_s.arg(pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat s{};
            // Device and inode together identify a file, so a holder that opened it by another
            // path or a hard link is found too.
            if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &s) == 0 && s.st_dev == target.st_dev &&
                s.st_ino == target.st_ino) {
                QFile comm(u"/proc/%1/comm"_s.arg(pid));
                QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                              : QString();
                found << Texts::tr("%1（进程 %2）").arg(name.isEmpty() ? u"?"_s : name, pid);
                break;
            }
        }
    }
    return found;
}

OpenProbe::OpenProbe(const QString& file) : fd_(::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC)) {}

OpenProbe::~OpenProbe()
{
    if (fd_ >= 0) ::close(fd_);
}

// A lock that is granted stays with the probe until its descriptor closes. A file that could not
// be opened, or a flock error other than EWOULDBLOCK, counts as not held.
bool OpenProbe::held() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

bool heldOpen(const QString& file) { return OpenProbe(file).held(); }

} // namespace fileholders
