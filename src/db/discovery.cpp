// Where the library of a working directory is, and what is said when it cannot be used.
#include "connection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives plain functions a tr() without a QObject, with "discovery" as the context its translations
// are looked up under.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(discovery)
};
} // namespace

// The default schema is left out, and schemaOf answers with the default when it finds none, so the
// two agree. The schema has to stand before "server=", because serverOf takes all that follows as
// the conninfo.
QString Connection::serverText(const QString& conninfo, const QString& schemaName)
{
    const QString schema = schemaName == defaultSchema() ? QString() : u"schema="_s + schemaName + u';';
    return u"provider=PostgreSQL;"_s + schema + u"server="_s + conninfo;
}

QString Connection::serverOf(const QString& connectionText)
{
    // The conninfo is everything after "server=", so a ';' in it stays.
    const QString t = connectionText.trimmed();
    // A text that does not begin with this provider is no server's: the empty result says so, as
    // it does when "server=" is absent.
    if (!t.startsWith(u"provider=PostgreSQL;"_s, Qt::CaseInsensitive)) return {};
    const qsizetype at = t.indexOf(u"server="_s, 0, Qt::CaseInsensitive);
    // Seven is the length of "server=". In "provider=PostgreSQL;server=host=a;b" it is found at
    // 20, so the conninfo starts at 27 and is "host=a;b".
    return at < 0 ? QString() : t.mid(at + 7).trimmed();
}

QString Connection::schemaOf(const QString& connectionText)
{
    // Only between the provider and "server=": the conninfo is not ours to read.
    const QString t = connectionText.trimmed();
    const qsizetype end = t.indexOf(u"server="_s, 0, Qt::CaseInsensitive);
    const QString head = end < 0 ? t : t.left(end);
    for (const QString& part : head.split(u';')) {
        const qsizetype eq = part.indexOf(u'=');
        // A part without "=" gives -1 and one without a name gives 0; neither can be the schema.
        // The first match wins.
        if (eq > 0 && part.left(eq).trimmed().compare(u"schema"_s, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return defaultSchema();
}

// Decides between the two kinds of library by which files exist: both is an error, no connection
// file leaves the choice to libraryText(), and otherwise the file is read into the text that
// serverOf and schemaOf take apart again.
QString Connection::workingLibraryText()
{
    const QString named = serverFileName();
    const bool hasServer = QFileInfo::exists(named);
    const bool hasFile = QFileInfo::exists(u"lendra.mdb"_s);
    if (hasServer && hasFile)
        throw DbError(Texts::tr("当前目录中同时有“lendra.connection”和“lendra.mdb”，无法确定使用哪一个图书馆。\n\n"
                      "“%1”和“%2”只能留下一个：使用数据库服务器时请把 lendra.mdb 移走，使用本机文件时请删去 lendra.connection。")
                          .arg(QFileInfo(named).absoluteFilePath(), QFileInfo(u"lendra.mdb"_s).absoluteFilePath()));
    if (!hasServer) return libraryText();
    // Only a warning: the file is still read and used afterwards. It goes to stderr at once,
    // before anything below can throw.
    if (const QString w = connectionFileWarning(); !w.isEmpty()) {
        std::fprintf(stderr, "%s\n", w.toUtf8().constData());
        std::fflush(stderr);
    }
    QFile f(named);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(Texts::tr("无法读取“%1”：%2").arg(QFileInfo(named).absoluteFilePath(), f.errorString()));
    // One connection string or URI, and at most one "schema=NAME" line
    // (libpq has no keyword "schema"); blank lines and "#" comments are allowed.
    static const QRegularExpression schemaLine(u"^schema\\s*=\\s*(.*)$"_s, QRegularExpression::CaseInsensitiveOption);
    QString conninfo, schemaName;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        // Trimming also takes off the '\r' of a file with Windows line ends.
        const QString l = line.trimmed();
        if (l.isEmpty() || l.startsWith(u'#')) continue;
        // Asked before the line can count as the conninfo, so the two lines may come in either
        // order. "Schema = lib" gives "lib".
        if (const auto m = schemaLine.match(l); m.hasMatch()) {
            // Null, not merely empty, stands for no schema line so far; the return below relies on
            // the same difference to choose the default.
            if (!schemaName.isNull())
                throw DbError(Texts::tr("“%1”只能有一行 schema=").arg(QFileInfo(named).absoluteFilePath()));
            schemaName = m.captured(1).trimmed();
            try {
                checkSchemaName(schemaName);
            } catch (const DbError& e) {
                // Thrown again with the file's path in front, since the check knows only the name
                // it was given.
                throw DbError(Texts::tr("“%1”：%2").arg(QFileInfo(named).absoluteFilePath(), e.description()));
            }
            continue;
        }
        if (!conninfo.isEmpty())
            throw DbError(Texts::tr("“%1”只能有一行连接字符串").arg(QFileInfo(named).absoluteFilePath()));
        conninfo = l;
    }
    if (conninfo.isEmpty()) throw DbError(Texts::tr("“%1”中没有连接字符串").arg(QFileInfo(named).absoluteFilePath()));
    checkConninfo(conninfo);
    return serverText(conninfo, schemaName.isNull() ? defaultSchema() : schemaName);
}

// Takes the first "data source" part, in any letter case; only the first "=" divides it, so "Data
// Source=a=b" gives "a=b". Empty when there is no such part.
QString Connection::dataSource(const QString& connectionText)
{
    const auto parts = connectionText.split(u';');
    for (const QString& part : parts) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0) continue;
        if (part.left(eq).trimmed().compare(u"data source"_s, Qt::CaseInsensitive) == 0)
            return part.mid(eq + 1).trimmed();
    }
    return {};
}

QString Connection::cannotOpenMessage(const QString& file, const QString& reason, FileRefused::Reason kind)
{
    using R = FileRefused::Reason;
    // Started in the wrong folder is the usual cause: that comes first, then
    // how to make a library where there is none.
    if (kind == R::Missing && QFileInfo(file).fileName() == u"lendra.mdb"_s)
        return Texts::tr("请在存放 lendra.mdb 的文件夹中启动。\n没有找到“%1”。\n\n"
               "要在这个文件夹中新建图书馆，请在这里运行 “lendra-admin init”（创建 lendra.mdb 和第一个账号），然后再启动。")
            .arg(file);
    QString advice;
    // Without a default, a reason that has no case here would leave the advice empty. Missing gets
    // this far only for a file not called lendra.mdb.
    switch (kind) {
    case R::Missing:
    case R::Foreign:
        advice = Texts::tr("请在该文件所在的目录中运行 “lendra-admin init” 创建一个新的图书馆数据库。");
        break;
    case R::Damaged:
    case R::Interrupted:
        advice = Texts::tr("请用 “lendra-admin restore 备份文件” 从备份恢复图书馆数据库。");
        break;
    case R::Busy:
        advice = Texts::tr("请稍后再试，或先关闭正在使用它的程序。");
        break;
    case R::Outdated:
        advice = Texts::tr("请在该文件所在的目录中运行 “lendra-admin upgrade” 升级它（升级前会先备份）。");
        break;
    case R::Newer:
        advice = Texts::tr("请用较新版本的 lendra 打开它；文件没有被改动。");
        break;
    case R::Other:
        advice = Texts::tr("请检查该文件及其所在目录的访问权限和磁盘。");
        break;
    }
    // One arg() call with all three values fills the places in a single pass, so a "%2" inside a
    // file name is not taken for a place of its own.
    return Texts::tr("无法打开图书馆数据库文件“%1”：%2\n\n%3").arg(file, reason, advice);
}
