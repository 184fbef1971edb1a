#include "search.h"
#include "connection.h"
#include "dberror.h"
#include "schema.h"
#include "searchterms.h"
#include "values.h"

#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(search)
};
} // namespace

namespace search {

std::optional<Query> build(const QString& table, const std::vector<Criterion>& criteria)
{
    const schema::Table* t = schema::find(table);
    if (!t) throw DbError(Texts::tr("没有数据表“%1”").arg(table));
    Query q;
    QStringList conditions;
    for (const Criterion& c : criteria) {
        if (!c.ticked) continue;
        // Column names come from the screens, never from input; still, only
        // the table's own columns may reach the SQL text.
        bool known = false;
        for (const schema::Column& col : t->columns) known = known || col.name == c.column;
        if (!known) throw DbError(Texts::tr("数据表“%1”没有列“%2”").arg(table, c.column));
        conditions << c.column + u" = ?"_s;
        q.binds << values::trimSpaces(c.value);
    }
    if (conditions.isEmpty()) return std::nullopt;
    q.sql = u"select * from "_s + t->name + u" where "_s + conditions.join(u" and "_s);
    return q;
}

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

namespace {
// Books the index names before the search decides how to go on: all of a
// rare text's books, or enough of a common one's to bound the scan that
// finds its first hits.
constexpr int kCandidates = 1000;
// More books than this the scan asks the index about one by one only when
// they are not so common that a scan finds the first hits at once.
constexpr int kGathered = 5000;
} // namespace

std::vector<BookHit> booksContaining(Connection& db, const QString& text, int limit)
{
    std::vector<BookHit> hits;
    const QString t = values::trimSpaces(text);
    if (t.isEmpty() || limit <= 0) return hits;
    const QString pattern = containsPattern(t);
    const QString matches = db.contains(u"b.书名"_data, u"?1"_s) + u" or "_s + db.contains(u"b.作者"_data, u"?1"_s) +
                            u" or "_s + db.contains(u"b.书籍编号"_data, u"?1"_s);
    const QString withdrawn = u"case when exists (select 1 from 图书注销 w where w.书籍编号 = h.书籍编号) then 1 else 0 end"_data;
    auto take = [&](Statement& st, int first) {
        while (st.step())
            if (!st.value(first).isNull())
                hits.push_back({st.value(first).toString(), st.value(first + 1).toString(),
                                st.value(first + 2).toString(), st.value(first + 3).toString(),
                                st.value(first + 4).toLongLong() != 0});
    };
    // The index names every book that contains the text (and maybe a few
    // more, which the pattern drops), in its own order: read up to a bound,
    // then sorted by number. When it names fewer, those are all the hits.
    std::optional<QString> bound; // the number of the limit-th hit among the books read
    std::optional<qint64> named;  // how many books the index names, up to kGathered, where it said so at once
    const std::optional<TermNarrowing> n = searchterms::narrowing(db, t, 4);
    if (n) {
        const QString sql = u"with "_s + (n->with.isEmpty() ? QString() : n->with + u", "_s) +
                            u"c as (select b.书籍编号, b.书名, b.作者, b.是否被借出, case when "_data + matches +
                            u" then 1 else 0 end as hit from "_s + n->from + u" where "_s + n->where + u' ' + n->order +
                            u" limit ?3) select (select count(*) from c), "_s +
                            (n->countHere.isEmpty() ? u"null"_s : n->countHere.arg(kGathered)) +
                            u", h.书籍编号, h.书名, h.作者, h.是否被借出, "_data + withdrawn +
                            u" from (select 1 as one) o left join (select * from c where hit = 1 order by 书籍编号 "
                            "limit ?2) h on 1 = 1 order by h.书籍编号"_data;
        QVariantList binds{pattern, limit, kCandidates};
        binds += n->binds;
        qint64 read = 0;
        {
            Statement st(db, sql, binds);
            while (st.step()) {
                read = st.value(0).toLongLong();
                if (!st.value(1).isNull()) named = st.value(1).toLongLong();
                if (st.value(2).isNull()) continue;
                hits.push_back({st.value(2).toString(), st.value(3).toString(), st.value(4).toString(),
                                st.value(5).toString(), st.value(6).toLongLong() != 0});
            }
        }
        if (read < kCandidates) return hits;
        // A common text: its first hits by number are among the books up
        // to the limit-th hit read so far.
        if (int(hits.size()) >= limit) bound = hits.back().no;
        hits.clear();
    }
    // The books in number order, the pattern on each, until enough are
    // found. Where the index can be asked about each book, it is first,
    // unless it names so many books that gathering them costs more than the
    // few books the scan reads before it has enough.
    bool member = n && !n->member.isEmpty();
    if (member && bound) {
        QVariantList count = n->binds;
        count.insert(1, kGathered);
        member = (named ? *named : db.scalar(n->count, count).toLongLong()) < kGathered;
    }
    // Without a bound the index's binds follow the limit (a server must
    // know the type of every numbered bind, so none may go unused).
    const std::optional<TermNarrowing> m = member && !bound ? searchterms::narrowing(db, t, 3) : n;
    const QString sql = u"select h.书籍编号, h.书名, h.作者, h.是否被借出, "_data + withdrawn +
                        u" from (select b.书籍编号, b.书名, b.作者, b.是否被借出 from 书籍信息 b where "_data +
                        (member ? m->member + u" and "_s : QString()) + u"("_s + matches + u")"_s +
                        (bound ? u" and b.书籍编号 <= ?3"_data : QString()) +
                        u" order by b.书籍编号 limit ?2) h order by h.书籍编号"_data;
    QVariantList binds{pattern, limit};
    if (bound) binds << *bound;
    if (member) binds += m->binds;
    Statement st(db, sql, binds);
    take(st, 0);
    return hits;
}

} // namespace search
