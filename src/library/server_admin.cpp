#include "admin.h"
#include "connection.h"
#include "outputfile.h"
#include "password.h"
#include "pg_schema.h"
#include "schema.h"
#include "rowrules.h"
#include "textrules.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(server_admin)
};
} // namespace

namespace admin {

namespace {
// A new title continues after the highest number copied (the rows came
// with their numbers, which the identity did not give).
void continueTitleNumbers(Connection& server)
{
    const qint64 highest = server.scalar(u"select coalesce(max(书目编号), 0) from 书目"_data).toLongLong();
    server.exec(u"select pg_catalog.setval(pg_catalog.pg_get_serial_sequence('书目', '书目编号')::pg_catalog.regclass, ?::bigint, ?::boolean)"_data,
                {std::max<qint64>(highest, 1), highest > 0});
}
} // namespace

namespace {
// The names of our tables that the connection's schema already holds.
QStringList existingTables(Connection& conn)
{
    QStringList names;
    for (const schema::Table& t : schema::tables()) names << t.name;
    Statement st(conn,
                 u"select c.relname::text from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
                 "where n.nspname = ? and c.relname::text = any(pg_catalog.string_to_array(?::text, ',')) order by 1"_s,
                 {conn.schemaName(), names.join(u',')});
    QStringList found;
    while (st.step()) found << st.value(0).toString();
    return found;
}
// Names a row for a message: its key (the loan number for a loan), shown
// short and escaped, and its place in the table.
QString rowName(const schema::Table& t, const QVariantList& values, qint64 place)
{
    const int key = t.name == u"读者信息"_data ? 1 : 0;
    QString shown = textrules::escaped(values.value(key).toString());
    if (shown.size() > 40) shown = shown.left(40) + Texts::tr("…");
    return Texts::tr("“%1”中%2为“%3”的行（第 %4 行）").arg(t.name, t.columns[size_t(key)].name, shown).arg(place);
}

// Copies every row of the six tables from one library into another, in the
// order they were added, loan numbers included; the caller holds the
// transactions. With `ruled` (a migration), every text passes the text
// rule of the screens and imports first; a backup and its restore copy
// what is there. A row that cannot be copied is named. Returns the rows
// copied.
qint64 copyRows(Connection& from, Connection& to, bool ruled)
{
    // Rows go many to a statement: one statement per row made a million-book
    // library (with its search terms) take most of an hour to reach a server.
    constexpr int kBatch = 64;
    qint64 rows = 0;
    // The tables the source has: a file of an older version lacks the later ones.
    for (const schema::Table* tp : schema::tablesOf(from.schemaVersion())) {
        const schema::Table& t = *tp;
        const QString cols = schema::columnList(t);
        QStringList marks;
        for (size_t i = 0; i < t.columns.size(); ++i) marks << u"?"_s;
        const QString one = u"("_s + marks.join(u", "_s) + u")"_s;
        const QString head = u"insert into "_s + t.name + u" ("_s + cols + u") values "_s;
        QString full = head;
        for (int i = 0; i < kBatch; ++i) full += (i ? u", "_s : QString()) + one;
        auto insertOne = [&](const QVariantList& values, qint64 place) {
            try {
                to.exec(head + one, values);
            } catch (const DbError& e) {
                const QString named = Texts::tr("无法复制%1：%2").arg(rowName(t, values, place), e.description());
                if (!e.sqlState().isEmpty()) throw DbError::server(named, e.sqlState());
                throw DbError(named, e.sqliteCode());
            }
        };
        QVariantList batch;
        qint64 first = 0; // the place of the batch's first row
        // A batch that fails is taken back to its savepoint (a server's
        // transaction is unusable after a failed statement) and written
        // again row by row, so that the message names the row at fault.
        auto flush = [&](bool whole) {
            const int width = int(t.columns.size());
            const qint64 n = batch.size() / width;
            if (n == 0) return;
            if (!whole) {
                for (qint64 i = 0; i < n; ++i) insertOne(batch.mid(i * width, width), first + i);
            } else {
                to.exec(u"savepoint lendra_copy"_s);
                bool failed = false;
                try {
                    to.exec(full, batch);
                } catch (const DbError&) {
                    failed = true;
                }
                if (failed) {
                    to.exec(u"rollback to savepoint lendra_copy"_s);
                    for (qint64 i = 0; i < n; ++i) insertOne(batch.mid(i * width, width), first + i);
                }
                to.exec(u"release savepoint lendra_copy"_s);
            }
            rows += n;
            first += n;
            batch.clear();
        };
        Statement st(from, u"select "_s + cols + u" from "_s + t.name + u" order by "_s + schema::identityColumn(t.name));
        qint64 place = 0;
        first = 1;
        while (st.step()) {
            QVariantList values;
            for (int c = 0; c < st.columnCount(); ++c) values << st.value(c);
            ++place;
            for (int c = 0; ruled && c < int(t.columns.size()); ++c) {
                const QString why = rowrules::refusal(t.name, t.columns[size_t(c)].name, values[c].toString());
                if (!why.isEmpty())
                    throw DbError(Texts::tr("无法复制%1：%2请先在程序中改正这一行。").arg(rowName(t, values, place), why));
            }
            batch += values;
            if (batch.size() == kBatch * int(t.columns.size())) flush(true);
        }
        // The last, shorter batch row by row: it is never more than a few rows.
        flush(false);
    }
    return rows;
}

// The highest loan number ever given on the file (a deleted last loan counts).
qint64 lastLoanNo(Connection& file)
{
    const qint64 highest = file.scalar(u"select coalesce(max(借阅编号), 0) from 借阅信息"_data).toLongLong();
    const qint64 seq =
        file.scalar(u"select coalesce((select seq from sqlite_sequence where name = '借阅信息'), 0)"_data).toLongLong();
    return std::max(highest, seq);
}

} // namespace

// Refuses while any other session is connected to our database: a desk
// idle between presses holds no lock, yet would go on lending on rows
// about to be replaced. Says where each one comes from, as far as this
// role may see.
void refuseOtherSessions(Connection& server, const QString& what)
{
    Statement st(server,
                 u"select pid, coalesce(client_hostname, host(client_addr)), client_port, application_name, usename "
                 "from pg_stat_activity where datname = current_database() and pid <> pg_backend_pid() "
                 "and backend_type = 'client backend' order by pid"_s);
    QStringList who;
    while (st.step()) {
        QString host = st.value(1).toString();
        if (host.isEmpty()) host = st.value(2).toInt() == -1 ? Texts::tr("本机") : Texts::tr("未知主机");
        const QString app = st.value(3).toString();
        who << Texts::tr("%1（%2用户 %3，进程 %4）").arg(host, app.isEmpty() ? QString() : app + Texts::tr("，"),
                                               st.value(4).toString(), st.value(0).toString());
    }
    if (!who.isEmpty())
        throw DbError(Texts::tr("数据库“%1”还有其他连接：%2。请先关闭这些借还台上的程序，再%3；没有做任何修改。").arg(
            server.where(), who.join(Texts::tr("、")), what));
}

QString safetyBackupName(const QString& before)
{
    const QString stem = u"lendra-server-before-"_s + before + u"-"_s +
                         QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString name = stem + u".mdb"_s;
    for (int n = 2; QFileInfo::exists(name); ++n) name = stem + u"-%1.mdb"_s.arg(n);
    return QFileInfo(name).absoluteFilePath();
}

void writeConnectionFile(const QString& conninfo, const QString& schemaName)
{
    // The owner's alone: whoever may change it chooses the desk's server.
    QByteArray text = conninfo.trimmed().toUtf8() + '\n';
    if (schemaName != Connection::defaultSchema()) text = "schema=" + schemaName.toUtf8() + '\n' + text;
    output::write(Connection::serverFileName(), text, output::Existing::Refuse, 0600);
}

qint64 migrate(const QString& file, const QString& conninfo, const QString& schemaName)
{
    Connection::checkSchemaName(schemaName);
    const CheckReport report = check(file);
    if (!report.ok())
        throw DbError(Texts::tr("“%1”没有通过检查，没有迁移：%2").arg(
            QFileInfo(file).absoluteFilePath(),
            report.integrity != u"ok"_s ? report.integrity : report.problems.join(Texts::tr("；"))));
    Connection source;
    source.openReadOnly(file);
    Connection server;
    server.openServer(conninfo, false, schemaName);
    Transaction tx(server);
    const QStringList found = existingTables(server);
    if (!found.isEmpty())
        throw DbError(Texts::tr("数据库“%1”中已有图书馆的数据表（%2），没有做任何修改").arg(server.where(), found.join(Texts::tr("、"))));
    server.createTables();
    const qint64 rows = copyRows(source, server, true);
    // The next loan continues after the highest number the file ever gave.
    const qint64 last = lastLoanNo(source);
    server.exec(u"select pg_catalog.setval(pg_catalog.pg_get_serial_sequence('借阅信息', '借阅编号')::pg_catalog.regclass, ?::bigint, ?::boolean)"_data,
                {std::max<qint64>(last, 1), last > 0});
    continueTitleNumbers(server);
    server.exec(u"analyze"_s);
    // The desk's file is written before the commit and removed when the
    // commit fails, so a finished migration always has it.
    writeConnectionFile(conninfo, schemaName);
    try {
        tx.commit();
    } catch (...) {
        QFile::remove(Connection::serverFileName());
        throw;
    }
    source.close();
    // Nobody keeps lending on the old file; should the rename fail, the
    // two files side by side make every desk refuse until one is removed.
    if (!QFile::rename(file, file + u".migrated"_s))
        throw DbError(Texts::tr("已迁移到数据库服务器，但无法把“%1”改名为“%1.migrated”，请手动改名或移走它").arg(
            QFileInfo(file).absoluteFilePath()));
    return rows;
}

void backupServer(Connection& server, const QString& dest)
{
    // A server of an older version (before its upgrade) into a file of that version.
    const int version = server.schemaVersion() > 0 ? server.schemaVersion() : schema::current().number;
    createEmptyLibrary(dest, version);
    try {
        Connection copy;
        copy.open(u"data source="_s + dest, Connection::FullCheck::Now, Connection::Versions::Known);
        // One snapshot: the copy is the library as it was at one moment,
        // while the desks go on lending.
        const Transaction snapshot(server, TxMode::Snapshot);
        Transaction tx(copy);
        copyRows(server, copy, false);
        const qint64 last = server.scalar(
            u"select coalesce(pg_catalog.pg_sequence_last_value(pg_catalog.pg_get_serial_sequence('借阅信息', '借阅编号')::pg_catalog.regclass), 0)"_data)
                                .toLongLong();
        if (last > 0) {
            copy.exec(u"delete from sqlite_sequence where name = '借阅信息'"_data);
            copy.exec(u"insert into sqlite_sequence (name, seq) values ('借阅信息', max(?, "
                      "(select coalesce(max(借阅编号), 0) from 借阅信息)))"_data,
                      {last});
        }
        tx.commit();
        copy.close();
        const CheckReport r = check(dest);
        if (r.integrity != u"ok"_s) throw DbError(Texts::tr("备份没有通过完整性检查：%1").arg(r.integrity));
    } catch (...) {
        QFile::remove(dest);
        throw;
    }
}

QString restoreServer(Connection& server, const QString& from)
{
    checkRestoreSource(from);
    refuseOtherSessions(server, Texts::tr("恢复"));
    const QString safety = safetyBackupName(u"restore"_s);
    backupServer(server, safety);
    Connection source;
    source.openReadOnly(from);
    Transaction tx(server);
    // The lock keeps out a desk that connects after the look below: it
    // waits, then reads the restored rows.
    QStringList names;
    for (const schema::Table& t : schema::tables()) names << t.name;
    server.exec(u"lock table "_s + names.join(u", "_s) + u" in access exclusive mode"_s);
    refuseOtherSessions(server, Texts::tr("恢复"));
    for (const QString& t : names) server.exec(u"delete from "_s + t);
    copyRows(source, server, false);
    const qint64 last = lastLoanNo(source);
    server.exec(u"select pg_catalog.setval(pg_catalog.pg_get_serial_sequence('借阅信息', '借阅编号')::pg_catalog.regclass, ?::bigint, ?::boolean)"_data,
                {std::max<qint64>(last, 1), last > 0});
    continueTitleNumbers(server);
    server.exec(u"analyze"_s);
    tx.commit();
    return safety;
}

void createServerLibrary(const QString& conninfo, const QString& user, const QString& pw, const QString& schemaName)
{
    Connection conn;
    conn.openServer(conninfo, false, schemaName);
    const QString hashed = password::hash(pw);
    Transaction tx(conn);
    const QStringList found = existingTables(conn);
    if (!found.isEmpty())
        throw DbError(Texts::tr("数据库“%1”中已有图书馆的数据表（%2），没有做任何修改").arg(conn.where(), found.join(Texts::tr("、"))));
    conn.createTables();
    conn.exec(u"insert into 系统管理 (用户名, 密码, 权限) values (?, ?, 'system')"_data, {user, hashed});
    tx.commit();
}

QStringList deskGrants(const QString& schemaName, const QString& role)
{
    return pg_schema::deskGrants(role, schemaName);
}

QStringList deskGrantsText(const QString& schemaName)
{
    QStringList out{Texts::tr("借还台的数据库角色需要这些权限：请由图书馆的所有者在数据库中执行（%1 换成借还台所用的角色）：").arg(kDeskRole)};
    out << deskGrants(schemaName);
    return out;
}

} // namespace admin
