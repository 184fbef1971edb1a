#include "search.h"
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
        conditions << c.column + u" = ?"_qs;
        q.binds << values::trimSpaces(c.value);
    }
    if (conditions.isEmpty()) return std::nullopt;
    q.sql = u"select * from "_qs + t->name + u" where "_qs + conditions.join(u" and "_qs);
    return q;
}

} // namespace search
