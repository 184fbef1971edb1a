/*
 * Holds the table definitions once and derives the rest from them: createSql() writes the DDL and
 * verify() compares the columns of an open database with the same list. A column added to or moved
 * in tables() therefore changes both what new databases get and what existing ones must have to be
 * accepted.
 */
#include "schema.h"
#include "dberror.h"

#include <sqlite3.h>

namespace schema {

using T = ColumnType;

const std::vector<Table>& tables()
{
    // Built on the first call and never changed, so the pointers find() returns stay valid until
    // the program ends; Recordset keeps one while it is open.
    static const std::vector<Table> all = {
        {u"系统管理"_qs, {{u"用户名"_qs, T::Text}, {u"密码"_qs, T::Text}, {u"权限"_qs, T::Text}}},
        {u"读者类别"_qs,
         {{u"种类名称"_qs, T::Text}, {u"借书数量"_qs, T::Int16}, {u"借书期限"_qs, T::Int16}, {u"有限期限"_qs, T::Int16}}},
        {u"读者信息"_qs,
         {{u"读者姓名"_qs, T::Text}, {u"读者编号"_qs, T::Text}, {u"性别"_qs, T::Text}, {u"读者类别"_qs, T::Text},
          {u"工作单位"_qs, T::Text}, {u"家庭住址"_qs, T::Text}, {u"电话号码"_qs, T::Text}, {u"登记日期"_qs, T::Date},
          {u"已借数量"_qs, T::Int16}}},
        {u"图书类别"_qs, {{u"类别名称"_qs, T::Text}, {u"种类编号"_qs, T::Text}}},
        {u"书籍信息"_qs,
         {{u"书籍编号"_qs, T::Text}, {u"书名"_qs, T::Text}, {u"类别"_qs, T::Text}, {u"作者"_qs, T::Text},
          {u"出版社"_qs, T::Text}, {u"出版日期"_qs, T::Date}, {u"登记日期"_qs, T::Date}, {u"是否被借出"_qs, T::Text}}},
        {u"借阅信息"_qs,
         {{u"借阅编号"_qs, T::AutoNumber}, {u"读者编号"_qs, T::Text}, {u"读者姓名"_qs, T::Text}, {u"书籍编号"_qs, T::Text},
          {u"书名"_qs, T::Text}, {u"借书日期"_qs, T::Date}, {u"应还日期"_qs, T::Date}}},
    };
    return all;
}

const Table* find(const QString& tableName)
{
    for (const Table& t : tables())
        if (t.name == tableName) return &t;
    return nullptr;
}

namespace {
// The five record keys; the database enforces them as well as the screens.
bool isKey(const QString& table, const QString& column)
{
    static const QStringList keys = {u"系统管理.用户名"_qs, u"读者类别.种类名称"_qs, u"读者信息.读者编号"_qs,
                                     u"图书类别.类别名称"_qs, u"书籍信息.书籍编号"_qs};
    return keys.contains(table + u'.' + column);
}

// Columns that a search or lookup compares and that are no key already.
const QStringList& indexedColumns()
{
    // The keys need no entry, since SQLite makes an index of its own for each UNIQUE column.
    static const QStringList cols = {
        u"读者信息.读者姓名"_qs, u"读者信息.读者类别"_qs, u"书籍信息.书名"_qs,     u"书籍信息.类别"_qs,
        u"书籍信息.作者"_qs,     u"书籍信息.出版社"_qs,   u"书籍信息.是否被借出"_qs, u"借阅信息.读者姓名"_qs,
        u"借阅信息.书籍编号"_qs, u"借阅信息.读者编号"_qs,
    };
    return cols;
}

// Gives the definition of one column: 性别 becomes "性别 TEXT NOT NULL DEFAULT ''", and a key such as
// 读者编号 has UNIQUE behind that.
QString columnSql(const QString& table, const Column& c)
{
    const QString& n = c.name;
    switch (c.type) {
    // AUTOINCREMENT keeps SQLite from giving the number of a deleted loan to a later one.
    case T::AutoNumber:
        return n + u" INTEGER PRIMARY KEY AUTOINCREMENT"_qs;
    case T::Text:
        return n + u" TEXT NOT NULL DEFAULT ''"_qs + (isKey(table, n) ? u" UNIQUE"_qs : QString());
    case T::Int16: {
        // Only this count has a default, so a reader can be inserted without it; the other Int16
        // columns must be given.
        const QString def = (n == u"已借数量"_qs) ? u" DEFAULT 0"_qs : QString();
        return n + u" INTEGER NOT NULL"_qs + def + u" CHECK ("_qs + n + u" BETWEEN -32768 AND 32767)"_qs;
    }
    // IS matters here: date() gives NULL for text that is no date, and a CHECK whose result is
    // NULL passes. With IS the result is false and the row is refused.
    case T::Date:
        // date(x, '+0 days') normalises 2003-02-30 to 2003-03-02, so only a
        // real calendar day in YYYY-MM-DD form equals its own normal form.
        return n + u" TEXT NOT NULL CHECK ("_qs + n + u" IS date("_qs + n + u", '+0 days'))"_qs;
    }
    return n;
}
} // namespace

QString createSql()
{
    QString sql;
    for (const Table& t : tables()) {
        QStringList cols;
        for (const Column& c : t.columns) cols << columnSql(t.name, c);
        sql += u"CREATE TABLE "_qs + t.name + u" (\n  "_qs + cols.join(u",\n  "_qs) + u"\n) STRICT;\n"_qs;
    }
    for (const QString& tc : indexedColumns()) {
        const auto parts = tc.split(u'.');
        // The pair 书籍信息.书名 gives the index 书籍信息_书名 on 书籍信息 (书名).
        sql += u"CREATE INDEX %1_%2 ON %1 (%2);\n"_qs.arg(parts[0], parts[1]);
    }
    return sql;
}

// Compares the names, types and order of the columns of each listed table. Keys, CHECKs and
// indexes are not compared, and further tables are not looked at.
void verify(sqlite3* db)
{
    for (const Table& t : tables()) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = (u"SELECT name, type FROM pragma_table_info(?1)"_qs).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw DbError(u"无法读取数据库结构：%1"_qs.arg(QString::fromUtf8(sqlite3_errmsg(db))), sqlite3_errcode(db));
        const QByteArray name = t.name.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        size_t n = 0;
        bool ok = true;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString col = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).toUpper();
            if (n >= t.columns.size()) { ok = false; break; }
            const Column& want = t.columns[n++];
            const QString wantType = (want.type == T::Text || want.type == T::Date) ? u"TEXT"_qs : u"INTEGER"_qs;
            if (col != want.name || type != wantType) ok = false;
        }
        // Read before sqlite3_finalize(), so that it still describes the last step.
        const int code = sqlite3_extended_errcode(db);
        sqlite3_finalize(st);
        // rc is still SQLITE_ROW when the loop stopped at a surplus column. That is no read error
        // but a mismatch, reported below.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw DbError(u"无法读取数据库结构：%1"_qs.arg(QString::fromUtf8(sqlite3_errstr(rc))), code);
        if (n == 0) throw DbError(u"缺少数据表“%1”"_qs.arg(t.name));
        if (!ok || n != t.columns.size()) throw DbError(u"数据表“%1”的列与图书管理系统的不符"_qs.arg(t.name));
    }
}

} // namespace schema
