/*
 * Creates a new library file and examines an existing one for damage and for flags or counts that
 * disagree with the loans. Creation works on raw SQLite calls: the file is claimed first, then the
 * tables and the first account go in under one transaction, and a failed SQLite step removes the
 * file again. The check goes through Connection and Statement instead, collecting SQLite's own
 * findings and then one line of text for each row its queries return.
 */
#include "admin.h"
#include "connection.h"
#include "password.h"
#include "schema.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace admin {

void createLibrary(const QString& file, const QString& user, const QString& pw)
{
    const QByteArray path = QFile::encodeName(file);
    // O_EXCL: an existing library is never touched, not even truncated.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        if (errno == EEXIST) throw DbError(u"“%1”已经存在，不会覆盖它"_qs.arg(QFileInfo(file).absoluteFilePath()));
        throw DbError(u"无法创建“%1”：%2"_qs.arg(file, QString::fromLocal8Bit(strerror(errno))));
    }
    ::close(fd);
    sqlite3* db = nullptr;
    // Throws in every case, so the code after a call to it needs no else. Callers build the
    // message first, because the SQLite error text belongs to the handle closed here.
    auto fail = [&](const QString& why) {
        if (db) sqlite3_close_v2(db);
        QFile::remove(file);
        throw DbError(u"无法创建图书馆数据库：%1"_qs.arg(why));
    };
    // Without SQLITE_OPEN_CREATE this opens just the empty file made above, which SQLite accepts
    // as an empty database.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    if (!harden(db)) fail(u"无法设置数据库连接的安全选项"_qs);
    const QString hashed = password::hash(pw);
    // ANALYZE makes the planner's statistics table, which the program
    // keeps up to date as the library grows.
    const QByteArray ddl = (u"PRAGMA journal_mode=DELETE; BEGIN; "_qs + schema::createSql() + u"ANALYZE;"_qs).toUtf8();
    char* err = nullptr;
    if (sqlite3_exec(db, ddl.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString why = QString::fromUtf8(err);
        sqlite3_free(err);
        fail(why);
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray ins = "insert into 系统管理 (用户名, 密码, 权限) values (?, ?, 'system')";
    if (sqlite3_prepare_v2(db, ins.constData(), -1, &st, nullptr) != SQLITE_OK) fail(QString::fromUtf8(sqlite3_errmsg(db)));
    bindValues(st, {user, hashed});
    // The result is kept because the statement must be finalized before the error is handled and
    // before COMMIT.
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) fail(QString::fromUtf8(sqlite3_errmsg(db)));
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, &err) != SQLITE_OK) {
        const QString why = QString::fromUtf8(err);
        sqlite3_free(err);
        fail(why);
    }
    sqlite3_close_v2(db);
}

CheckReport check(const QString& file)
{
    Connection conn;
    // An interrupted write leaves a hot journal that only a writable
    // connection can roll back; that restores the last committed state and
    // changes no committed row.
    if (QFile::exists(file + u"-journal"_qs)) conn.open(u"data source="_qs + file);
    else conn.openReadOnly(file);
    CheckReport r;
    {
        Statement st(conn, u"PRAGMA integrity_check"_qs);
        // A sound file gives the single row "ok", which CheckReport::ok() compares literally; a
        // damaged one can give many rows.
        QStringList lines;
        while (st.step()) lines << st.value(0).toString();
        r.integrity = lines.join(u'\n');
    }
    // Columns fill %1, %2 and so on in select order, so a query and its format must agree. A row
    // R1, 0, 2 from the last query reads: 读者“R1”的已借数量为 0，借阅记录却有 2 条.
    auto collect = [&](const QString& sql, const QString& format) {
        Statement st(conn, sql);
        while (st.step()) {
            QString line = format;
            for (int c = 0; c < st.columnCount(); ++c) line = line.arg(st.value(c).toString());
            r.problems << line;
        }
    };
    collect(u"select 书籍编号 from 书籍信息 b where 是否被借出 = '是' and not exists "
            "(select 1 from 借阅信息 l where l.书籍编号 = b.书籍编号)"_qs,
            u"图书“%1”标为已借出，但没有借阅记录"_qs);
    // Any flag other than 是 counts as not lent, so an odd value such as 借出 on a lent book is
    // reported here too.
    collect(u"select b.书籍编号, b.是否被借出 from 书籍信息 b where 是否被借出 <> '是' and exists "
            "(select 1 from 借阅信息 l where l.书籍编号 = b.书籍编号)"_qs,
            u"图书“%1”有借阅记录，但借出标记为“%2”"_qs);
    collect(u"select 书籍编号, count(*) from 借阅信息 group by 书籍编号 having count(*) > 1"_qs,
            u"图书“%1”有 %2 条借阅记录"_qs);
    collect(u"select 借阅编号, 书籍编号 from 借阅信息 l where not exists "
            "(select 1 from 书籍信息 b where b.书籍编号 = l.书籍编号)"_qs,
            u"借阅记录 %1 的图书“%2”不存在"_qs);
    collect(u"select 借阅编号, 读者编号 from 借阅信息 l where not exists "
            "(select 1 from 读者信息 r where r.读者编号 = l.读者编号)"_qs,
            u"借阅记录 %1 的读者“%2”不存在"_qs);
    // The inner select names the count so that the outer where can compare it. A reader without
    // loans counts as 0 and is listed if the stored number differs.
    collect(u"select no, held, n from (select r.读者编号 as no, r.已借数量 as held, "
            "(select count(*) from 借阅信息 l where l.读者编号 = r.读者编号) as n from 读者信息 r) where held <> n"_qs,
            u"读者“%1”的已借数量为 %2，借阅记录却有 %3 条"_qs);
    return r;
}

} // namespace admin
