#include "fileholders.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileholders {

QStringList processesUsing(const QString& file)
{
    struct stat target{};
    if (::stat(QFile::encodeName(file).constData(), &target) != 0) return {};
    const QString self = QString::number(::getpid());
    QStringList found;
    const QStringList pids = QDir(u"/proc"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid == self) continue;
        const QString fdDir = u"/proc/%1/fd"_qs.arg(pid);
        const QStringList fds = QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : fds) {
            struct stat s{};
            if (::stat(QFile::encodeName(fdDir + u'/' + fd).constData(), &s) == 0 && s.st_dev == target.st_dev &&
                s.st_ino == target.st_ino) {
                QFile comm(u"/proc/%1/comm"_qs.arg(pid));
                QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                                              : QString();
                found << u"%1（进程 %2）"_qs.arg(name.isEmpty() ? u"?"_qs : name, pid);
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

bool OpenProbe::held() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

bool heldOpen(const QString& file) { return OpenProbe(file).held(); }

} // namespace fileholders
