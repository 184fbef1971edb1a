/*
 * Sets up a library in a server database: it hashes the password, checks that the current schema
 * holds none of our tables, then creates them and one account with the 'system' right, committing
 * only at the end.
 */
#include "admin.h"
#include "connection.h"
#include "password.h"
#include "schema.h"

namespace admin {

namespace {
// The names of our tables that the connection's schema already holds.
QStringList existingTables(Connection& conn)
{
    QStringList names;
    for (const schema::Table& t : schema::tables()) names << t.name;
    // All names go in one comma-joined parameter that the server splits again, so a table name
    // must not contain a comma.
    Statement st(conn,
                 u"select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                 "where n.nspname = current_schema() and c.relname = any(string_to_array(?, ',')) order by 1"_qs,
                 {names.join(u',')});
    QStringList found;
    while (st.step()) found << st.value(0).toString();
    return found;
}
} // namespace

void createServerLibrary(const QString& conninfo, const QString& user, const QString& pw)
{
    Connection conn;
    conn.openServer(conninfo, false);
    const QString hashed = password::hash(pw);
    Transaction tx(conn);
    // One match is enough to refuse, before the first create.
    const QStringList found = existingTables(conn);
    if (!found.isEmpty())
        throw DbError(u"数据库“%1”中已有图书馆的数据表（%2），没有做任何修改"_qs.arg(conn.where(), found.join(u"、"_qs)));
    for (const QString& st : schema::createStatements(schema::Dialect::Server)) conn.exec(st);
    conn.exec(u"insert into 系统管理 (用户名, 密码, 权限) values (?, ?, 'system')"_qs, {user, hashed});
    tx.commit();
}

} // namespace admin
