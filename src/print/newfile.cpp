/*
 * Writes an output file in two stages: the constructor opens a hidden temporary file in the
 * target's own folder, the caller fills it through device(), and commit() syncs it and gives it
 * the final name. done_ ties commit() to the destructor, which deletes the temporary file unless
 * the commit reached its end. The target name is checked up front for an early answer and again by
 * the system at the moment of the move.
 */
#include "newfile.h"
#include "dberror.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void NewFile::refuseExisting(const QString& file)
{
    struct stat st {};
    // lstat does not follow links, so a symbolic link counts as existing even if it points
    // nowhere.
    if (::lstat(QFile::encodeName(file).constData(), &st) == 0)
        throw DbError(u"文件“%1”已经存在，没有覆盖它。"_qs.arg(file));
}

NewFile::NewFile(const QString& file) : name_(file)
{
    if (file.isEmpty()) throw DbError(u"没有指定输出文件"_qs);
    refuseExisting(file);
    const QFileInfo info(file);
    if (!info.dir().exists()) throw DbError(u"无法写入文件“%1”：文件夹不存在"_qs.arg(file));
    // Being in the same folder keeps both names on one file system, which the rename and the hard
    // link need.
    QByteArray tmpl = QFile::encodeName(info.dir().filePath(u".%1.XXXXXX"_qs.arg(info.fileName())));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw DbError(u"无法写入文件“%1”：%2"_qs.arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    // mkostemp makes it private; the finished file gets the ordinary mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    temp_ = QFile::decodeName(tmpl);
    if (!file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(tmpl.constData());
        throw DbError(u"无法写入文件“%1”：%2"_qs.arg(file, file_.errorString()));
    }
}

NewFile::~NewFile()
{
    if (!done_) {
        file_.close();
        ::unlink(QFile::encodeName(temp_).constData());
    }
}

void NewFile::commit()
{
    auto fail = [&](const QString& why) { return DbError(u"无法写入文件“%1”：%2"_qs.arg(name_, why)); };
    if (!file_.flush() || file_.error() != QFileDevice::NoError) throw fail(file_.errorString());
    // The data goes to disk before the rename, so the final name does not get ahead of its
    // contents.
    if (::fsync(file_.handle()) != 0) throw fail(QString::fromLocal8Bit(std::strerror(errno)));
    file_.close();
    const QByteArray from = QFile::encodeName(temp_), to = QFile::encodeName(name_);
    // Never replaces a file that appeared meanwhile.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        if (e == EEXIST) throw DbError(u"文件“%1”已经存在，没有覆盖它。"_qs.arg(name_));
        if (e != EINVAL && e != ENOSYS) throw fail(QString::fromLocal8Bit(std::strerror(e)));
        // A file system without renameat2: a hard link refuses an existing name too.
        if (::link(from.constData(), to.constData()) != 0) {
            if (errno == EEXIST) throw DbError(u"文件“%1”已经存在，没有覆盖它。"_qs.arg(name_));
            throw fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        ::unlink(from.constData());
    }
    // Any throw above leaves this false, and the destructor then removes the temporary file.
    done_ = true;
}
