// What the working directory's lendra.connection may be like.
#include "connection.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(connectionfile)
};
} // namespace

// An empty result means nothing to warn about: the file cannot be looked at, or neither the group
// nor others may write to it.
QString Connection::connectionFileWarning()
{
    struct stat st{};
    if (::stat(QFile::encodeName(serverFileName()).constData(), &st) != 0) return {};
    if (!(st.st_mode & (S_IWGRP | S_IWOTH))) return {};
    const QString path = QFileInfo(serverFileName()).absoluteFilePath();
    // A mode of 0664 is shown as "0664" and names the group; 0666 also has the others' bit, which
    // is asked first, so it names any local user.
    return Texts::tr("警告：“%1”的权限是 %2，%3也能修改它，从而让本机连接到别的数据库服务器。请运行 chmod 600 %4。").arg(
        path, QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0'),
        (st.st_mode & S_IWOTH) ? Texts::tr("本机的任何用户") : Texts::tr("同组的用户"), serverFileName());
}
