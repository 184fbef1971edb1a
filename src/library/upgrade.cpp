#include "upgrade.h"
#include "admin.h"
#include "connection.h"
#include "fileholders.h"
#include "schema.h"
#include "versions.h"

#include <QFileInfo>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(upgrade)
};
} // namespace

namespace admin {

namespace {
QString shown(const QString& file) { return QFileInfo(file).absoluteFilePath(); }

// One line per version step, naming the tables it added.
QStringList describeSteps(int from, int to)
{
    QStringList lines;
    for (const schema::Version& v : schema::versions()) {
        if (v.number <= from || v.number > to) continue;
        QStringList names;
        for (const schema::Table& t : v.tables) names << t.name;
        // A version of indexes alone (the search index's) adds no table to name.
        lines << (names.isEmpty() ? Texts::tr("已升级到版本 %1：重建了索引。").arg(v.number)
                                  : Texts::tr("已升级到版本 %1：新建数据表 %2 及其索引。")
                                        .arg(v.number)
                                        .arg(names.join(Texts::tr("、"))));
    }
    return lines;
}

// The check that must pass before anything is written: integrity and the
// CHECK rules of every row. Loans out of step with the flags and counts do
// not stop an upgrade (they are only listed); `check` and its repair see to them.
void requireSound(const CheckReport& r, const QString& where, QStringList& lines)
{
    if (r.integrity != u"ok"_s)
        throw DbError(Texts::tr("“%1”没有通过完整性检查，没有升级，也没有写入任何文件：%2").arg(where, r.integrity));
    lines << r.notes;
    for (const QString& p : r.problems) lines << Texts::tr("注意（升级照常进行）：%1").arg(p);
}
} // namespace

int fileVersion(const QString& file)
{
    Connection c;
    c.openReadOnly(file);
    return c.schemaVersion();
}

QString upgradeBackupName(const QString& file, int from, const QDateTime& at)
{
    const QString stem = shown(file) + u".v%1-"_s.arg(from) + at.toString(u"yyyyMMdd-HHmmss"_s);
    QString name = stem + u".bak"_s;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n) name = stem + u"-%1.bak"_s.arg(n);
    return name;
}

UpgradeReport upgradeFile(const QString& file, const QString& backupName)
{
    UpgradeReport r;
    // The full check reads every page and row without writing; a newer,
    // foreign or hostile file is refused here.
    const CheckReport report = check(file);
    r.from = report.version;
    r.to = versions::current();
    if (r.from == r.to) {
        r.to = r.from;
        r.lines << Texts::tr("“%1”已是当前版本（版本 %2），无需升级，没有做任何修改。").arg(shown(file)).arg(r.from);
        return r;
    }
    requireSound(report, shown(file), r.lines);
    if (const QStringList users = fileholders::processesUsing(file); !users.isEmpty())
        throw DbError(Texts::tr("“%1”正在使用中（%2），不能升级。请先关闭打开它的程序，再升级；没有做任何修改。").arg(
            shown(file), users.join(Texts::tr("、"))));

    r.backup = backupName.isEmpty() ? upgradeBackupName(file, r.from) : QFileInfo(backupName).absoluteFilePath();
    backup(file, r.backup);
    r.lines << Texts::tr("已把“%1”备份到“%2”（版本 %3），完整性检查通过。").arg(shown(file), r.backup).arg(r.from);

    Connection conn;
    conn.open(u"data source="_s + file, Connection::FullCheck::Now, Connection::Versions::Known);
    if (conn.schemaVersion() != r.from)
        throw DbError(Texts::tr("“%1”在检查之后被改动了，没有升级；请再运行一次升级").arg(shown(file)));
    conn.upgradeSchema();
    conn.close();
    r.lines << describeSteps(r.from, r.to);
    return r;
}

UpgradeReport upgradeServer(const QString& connectionText)
{
    UpgradeReport r;
    Connection server;
    server.open(connectionText, Connection::FullCheck::Now, Connection::Versions::Known);
    r.from = server.schemaVersion();
    r.to = versions::current();
    if (r.from == r.to) {
        r.lines << Texts::tr("数据库服务器上的图书馆“%1”已是当前版本（版本 %2），无需升级，没有做任何修改。").arg(server.where())
                       .arg(r.from);
        return r;
    }
    requireSound(check(server), server.where(), r.lines);
    refuseOtherSessions(server, Texts::tr("升级"));
    r.backup = safetyBackupName(u"upgrade"_s);
    backupServer(server, r.backup);
    r.lines << Texts::tr("已先把数据库服务器上的图书馆（版本 %1）备份到“%2”。").arg(r.from).arg(r.backup);
    server.upgradeSchema([&] {
        // A desk that connects from now on waits for the upgrade, then finds
        // the new version; one that came in since the look above stops it.
        QStringList names;
        for (const schema::Table* t : schema::tablesOf(r.from)) names << t->name;
        server.exec(u"lock table "_s + names.join(u", "_s) + u" in access exclusive mode"_s);
        refuseOtherSessions(server, Texts::tr("升级"));
    });
    r.lines << describeSteps(r.from, r.to);
    return r;
}

} // namespace admin
