/*
 * Builds the fixed queries behind the screens and hands their rows to a caller's Recordset, or
 * returns them as plain lists and texts. Table names pass through table(), which accepts only what
 * the schema knows; values to search for are bound as parameters.
 */
#include "records.h"
#include "dberror.h"
#include "recordset.h"
#include "schema.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(records)
};
} // namespace

namespace records {

namespace {
// A table name cannot be a bound parameter, so callers put the name from the returned schema entry
// into the SQL, not the text they were given. An unknown name throws before any statement is
// built.
const schema::Table& table(const QString& name)
{
    const schema::Table* t = schema::find(name);
    if (!t) throw DbError(Texts::tr("内部错误：没有表“%1”").arg(name));
    return *t;
}
} // namespace

void all(Recordset& rs, const QString& name, bool firstScreen)
{
    const QString sql = u"select * from "_s + table(name).name;
    if (firstScreen) rs.openFirst(sql);
    else rs.open(sql);
}

namespace {
// Reads the first column of every row; a null becomes an empty text in the list.
QStringList column(Connection& db, const QString& sql)
{
    QStringList out;
    Statement st(db, sql);
    while (st.step()) out << st.value(0).toString();
    return out;
}
} // namespace

QStringList bookCategoryNames(Connection& db, bool byName)
{
    return column(db, byName ? u"select 类别名称 from 图书类别 order by 类别名称"_data : u"select 类别名称 from 图书类别"_data);
}

QStringList readerCategoryNames(Connection& db) { return column(db, u"select 种类名称 from 读者类别 order by 种类名称"_data); }

QStringList readerUnits(Connection& db)
{
    return column(db, u"select distinct 工作单位 from 读者信息 where 工作单位 is not null and 工作单位 <> '' order by 工作单位"_data);
}

QString bookTitle(Connection& db, const QString& bookNo)
{
    return db.scalar(u"select 书名 from 书籍信息 where 书籍编号 = ?"_data, {bookNo}).toString();
}

// The first column flagged Key is the one searched; a table without such a column throws instead
// of opening an unfiltered set.
void byKey(Recordset& rs, const QString& name, const QString& key)
{
    const schema::Table& t = table(name);
    for (const schema::Column& c : t.columns)
        if (c.is(schema::Key)) return rs.open(u"select * from %1 where %2 = ?"_s.arg(t.name, c.name), {key});
    throw DbError(Texts::tr("内部错误：表“%1”没有按键查找的列").arg(t.name));
}

void booksByLoan(Recordset& rs, bool lent)
{
    rs.openFirst(lent ? u"select * from 书籍信息 where 是否被借出='是'"_data : u"select * from 书籍信息 where 是否被借出='否'"_data);
}

void loansOfReaderName(Recordset& rs, const QString& name, bool firstScreen)
{
    const QString sql = u"select * from 借阅信息 where 读者姓名 = ?"_data;
    if (firstScreen) rs.openFirst(sql, {name});
    else rs.open(sql, {name});
}

void loansOfBook(Recordset& rs, const QString& bookNo) { rs.open(u"select * from 借阅信息 where 书籍编号 = ?"_data, {bookNo}); }

} // namespace records
