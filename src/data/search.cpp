/*
 * Offers two searches. build() only composes a query from ticked criteria, in the "select * from …
 * where …" shape that Recordset::open() accepts, while booksContaining() runs its own query and
 * returns the hits. In both, the user's text travels as bound values.
 */
#include "search.h"
#include "connection.h"
#include "dberror.h"
#include "schema.h"
#include "values.h"

namespace search {

std::optional<Query> build(const QString& table, const std::vector<Criterion>& criteria)
{
    const schema::Table* t = schema::find(table);
    if (!t) throw DbError(u"没有数据表“%1”"_qs.arg(table));
    Query q;
    QStringList conditions;
    for (const Criterion& c : criteria) {
        if (!c.ticked) continue;
        // Column names come from the screens, never from input; still, only
        // the table's own columns may reach the SQL text.
        bool known = false;
        for (const schema::Column& col : t->columns) known = known || col.name == c.column;
        if (!known) throw DbError(u"数据表“%1”没有列“%2”"_qs.arg(table, c.column));
        // Grows together with q.binds, so the nth question mark belongs to the nth value.
        conditions << c.column + u" = ?"_qs;
        q.binds << values::trimSpaces(c.value);
    }
    if (conditions.isEmpty()) return std::nullopt;
    q.sql = u"select * from "_qs + t->name + u" where "_qs + conditions.join(u" and "_qs);
    return q;
}

// Puts a backslash before LIKE's wildcards and before the backslash itself, so they count as plain
// characters: 50%_a becomes %50\%\_a%.
QString containsPattern(const QString& text)
{
    QString p;
    p.reserve(text.size() + 2);
    p += u'%';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') p += u'\\';
        p += c;
    }
    p += u'%';
    return p;
}

std::vector<BookHit> booksContaining(Connection& db, const QString& text, int limit)
{
    std::vector<BookHit> hits;
    const QString t = values::trimSpaces(text);
    // Empty text would give the pattern %%, which matches every book.
    if (t.isEmpty() || limit <= 0) return hits;
    // The engine's own contains-search: a plain scan of the three columns
    // either way, ignoring the case of Latin letters.
    const QString pattern = containsPattern(t);
    // ?1 stands in three places but is bound once, so the binds are just the pattern and the
    // limit.
    const QString sql = u"select 书籍编号, 书名, 作者, 是否被借出, case when exists (select 1 from 图书注销 w "
                        "where w.书籍编号 = 书籍信息.书籍编号) then 1 else 0 end from 书籍信息 where "_qs +
                        db.contains(u"书名"_qs, u"?1"_qs) + u" or "_qs + db.contains(u"作者"_qs, u"?1"_qs) + u" or "_qs +
                        db.contains(u"书籍编号"_qs, u"?1"_qs) + u" order by 书籍编号 limit ?2"_qs;
    Statement st(db, sql, {pattern, limit});
    while (st.step())
        hits.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                        st.value(4).toLongLong() != 0});
    return hits;
}

} // namespace search
