#include "admin.h"
#include "holds.h"
#include "connection.h"
#include "password.h"
#include "schema.h"
#include "searchterms.h"
#include "titles.h"

#include <QFile>
#include <QFileInfo>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(admin)
};
} // namespace

namespace admin {

namespace {
// The new file with the six tables, and the first account when one is given.
void makeLibrary(const QString& file, const QString* user, const QString& pw, int version = schema::current().number)
{
    const QString hashed = user ? password::hash(pw) : QString();
    Connection::createFile(file, [&](Connection& c) {
        if (user) c.exec(u"insert into 系统管理 (用户名, 密码, 权限) values (?, ?, 'system')"_data, {*user, hashed});
    }, version);
}
} // namespace

void createLibrary(const QString& file, const QString& user, const QString& pw) { makeLibrary(file, &user, pw); }

void createEmptyLibrary(const QString& file, int version) { makeLibrary(file, nullptr, {}, version); }

QString fill(const QString& format, const QStringList& values)
{
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size() && format[i + 1].isDigit()) {
            const int n = format[i + 1].digitValue();
            if (n >= 1 && n <= values.size()) {
                out += values[n - 1];
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

QString integrityReport(Connection& conn) { return conn.integrityReport(); }

void checkRows(Connection& conn, CheckReport& r);

CheckReport check(const QString& file)
{
    CheckReport r;
    Connection conn;
    try {
        conn.openReadOnly(file);
    } catch (const FileRefused& e) {
        if (e.reason() != FileRefused::Reason::Interrupted) throw;
        // A hot journal: the last committed state comes back only when it
        // is rolled back, which needs write access. Nothing else is written.
        Connection::rollBackInterrupted(file);
        r.notes << Texts::tr("上一次写入被中断，留下了未完成的日志；已把它回滚，图书馆数据库回到最后一次完成保存时的状态。");
        conn.openReadOnly(file);
    }
    const CheckReport rest = check(conn);
    r.integrity = rest.integrity;
    r.problems = rest.problems;
    r.version = rest.version;
    return r;
}

CheckReport check(Connection& conn)
{
    // Everything is read from one snapshot in a transaction that cannot
    // write, whatever the library holds.
    CheckReport r;
    // Everything is read from one snapshot, changing nothing: on a server
    // while the desks go on lending. The schema is looked at again, as this
    // snapshot sees it (on a server also who may change it).
    r.version = conn.schemaVersion();
    const ReadSnapshot snapshot(conn);
    conn.verifySchema();
    r.integrity = integrityReport(conn);
    checkRows(conn, r);
    return r;
}

namespace {
// The numbering of new loans: never behind a loan number in use, and with
// room for years of loans (a library lends far fewer than a million books
// a year).
void checkNumbering(Connection& conn, CheckReport& r)
{
    constexpr qint64 kRoomWanted = 1000000;
    const Connection::Numbering n = conn.loanNumbering();
    if (n.last < 0) return; // the server gave no number yet
    const qint64 open = conn.scalar(u"select coalesce(max(借阅编号), 0) from 借阅信息"_data).toLongLong();
    // Ended loans keep their numbers in the history (from version 2 on).
    const qint64 ended = conn.schemaVersion() >= 2 || conn.schemaVersion() == 0
                             ? conn.scalar(u"select coalesce(max(借阅编号), 0) from 借阅历史"_data).toLongLong()
                             : 0;
    if (n.last < open)
        r.problems << fill(Texts::tr("借阅编号的计数是 %1，小于已有的借阅编号 %2：新的借阅会得到已经用过的编号"),
                           {QString::number(n.last), QString::number(open)});
    else if (n.last < ended)
        r.problems << fill(Texts::tr("借阅编号的计数是 %1，小于借阅历史中已有的借阅编号 %2：新的借阅要跳过用过的编号"),
                           {QString::number(n.last), QString::number(ended)});
    const qint64 highest = std::max(open, ended);
    const qint64 room = n.max - std::max(n.last, highest);
    if (room <= 0)
        r.problems << fill(Texts::tr("借阅编号已用到最大值 %1，无法再登记新的借阅"), {QString::number(n.max)});
    else if (room < kRoomWanted)
        r.problems << fill(Texts::tr("借阅编号的计数已到 %1，只剩 %2 个编号可用（最大为 %3）"),
                           {QString::number(std::max(n.last, highest)), QString::number(room), QString::number(n.max)});
}
// Every 16-bit column holds a count or a period (held books, renewals, a
// quota, weeks, pages): the program reads one below 0 as 0, so a stored
// one is named, with its row.
void checkCounts(Connection& conn, CheckReport& r)
{
    for (const schema::Table* t : schema::tablesOf(conn.schemaVersion() ? conn.schemaVersion() : schema::current().number)) {
        QString key;
        for (const schema::Column& c : t->columns)
            if (key.isEmpty() && (c.is(schema::Key) || c.type == schema::ColumnType::AutoNumber)) key = c.name;
        if (key.isEmpty()) key = t->columns.front().name;
        for (const schema::Column& c : t->columns) {
            if (c.type != schema::ColumnType::Int16) continue;
            // Names from the schema's own definitions, never from the file.
            Statement st(conn, u"select %1, %2 from %3 where %2 < 0 or %2 > 32767 order by %1"_s.arg(key, c.name, t->name));
            while (st.step())
                r.problems << fill(Texts::tr("%1“%2”的%3是 %4，不在 0 到 32767 之间"),
                                   {t->name, st.value(0).toString(), c.name, st.value(1).toString()});
        }
    }
}
} // namespace

void checkRows(Connection& conn, CheckReport& r)
{
    auto collect = [&](const QString& sql, const QString& format) {
        Statement st(conn, sql);
        while (st.step()) {
            QStringList values;
            for (int c = 0; c < st.columnCount(); ++c) values << st.value(c).toString();
            r.problems << fill(format, values);
        }
    };
    collect(u"select 书籍编号 from 书籍信息 b where 是否被借出 = '是' and not exists "
            "(select 1 from 借阅信息 l where l.书籍编号 = b.书籍编号)"_data,
            Texts::tr("图书“%1”标为已借出，但没有借阅记录"));
    collect(u"select b.书籍编号, b.是否被借出 from 书籍信息 b where 是否被借出 <> '是' and exists "
            "(select 1 from 借阅信息 l where l.书籍编号 = b.书籍编号)"_data,
            Texts::tr("图书“%1”有借阅记录，但借出标记为“%2”"));
    collect(u"select 书籍编号, count(*) from 借阅信息 group by 书籍编号 having count(*) > 1"_data,
            Texts::tr("图书“%1”有 %2 条借阅记录"));
    collect(u"select 借阅编号, 书籍编号 from 借阅信息 l where not exists "
            "(select 1 from 书籍信息 b where b.书籍编号 = l.书籍编号)"_data,
            Texts::tr("借阅记录 %1 的图书“%2”不存在"));
    collect(u"select 借阅编号, 读者编号 from 借阅信息 l where not exists "
            "(select 1 from 读者信息 r where r.读者编号 = l.读者编号)"_data,
            Texts::tr("借阅记录 %1 的读者“%2”不存在"));
    collect(u"select no, held, n from (select r.读者编号 as no, r.已借数量 as held, "
            "(select count(*) from 借阅信息 l where l.读者编号 = r.读者编号) as n from 读者信息 r) as c where held <> n"_data,
            Texts::tr("读者“%1”的已借数量为 %2，借阅记录却有 %3 条"));
    checkNumbering(conn, r);
    checkCounts(conn, r);
    // A term missing hides its book from the counter's search.
    QString damage;
    searchterms::Drift drift;
    try {
        damage = searchterms::damage(conn);
        if (damage.isEmpty()) drift = searchterms::compare(conn);
    } catch (const DbError& e) {
        damage = e.description();
    }
    if (!damage.isEmpty())
        r.problems << fill(Texts::tr("图书检索词的索引已损坏（%1），按书名查找可能漏掉图书"), {damage});
    else if (!drift.none())
        r.problems << fill(Texts::tr("图书检索词与书籍信息不符（缺少 %1 条，多余 %2 条），按书名查找可能漏掉图书"),
                           {QString::number(drift.missing), QString::number(drift.extra)});
    for (const QString& p : titles::problems(conn)) r.problems << p;
    for (const QString& p : holds::problems(conn)) r.problems << p;
    // A hash the login refuses to verify: the account cannot log in.
    {
        Statement st(conn, u"select 用户名, 密码 from 系统管理"_data);
        while (st.step())
            if (password::isDamaged(st.value(1).toString()))
                r.problems << fill(Texts::tr("账号“%1”保存的密码散列已损坏（代价超出本程序所写的），无法登录；请为它重设密码"),
                                   {st.value(0).toString()});
    }
}

} // namespace admin
