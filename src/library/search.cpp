#include "search.h"
#include "connection.h"
#include "dberror.h"
#include "schema.h"
#include "searchterms.h"
#include "values.h"

#include <algorithm>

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
// Far enough to tell a rare term from a common one; reading stops there.
constexpr int kSample = 2000;
// The rarest terms that must all be present; the pattern checks the rest.
constexpr int kTermsUsed = 3;

// How common a term is: its books up to the sample, and the number of the
// last of them. Of two terms with a full sample, the one whose sample
// reaches further into the numbers is the rarer.
struct Frequency {
    QString term;
    qint64 books = 0;
    QString last;
    bool full() const { return books >= kSample; }
    bool rarerThan(const Frequency& o) const
    {
        if (full() != o.full()) return !full();
        if (!full()) return books < o.books;
        return last > o.last;
    }
};

Frequency frequency(Connection& db, const QString& term)
{
    Statement st(db, u"select count(*), max(书籍编号) from (select 书籍编号 from 图书检索词 where 词 = ? "
                     "order by 书籍编号 limit %1) c"_qs.arg(kSample),
                 {term});
    Frequency f{term, 0, {}};
    if (st.step()) {
        f.books = st.value(0).toLongLong();
        f.last = st.value(1).toString();
    }
    return f;
}

// True when most books in the first stretch of numbers have the term:
// walking them through the terms would cost more than reading the books.
bool mostBooksHave(Connection& db, const Frequency& f)
{
    if (!f.full()) return false;
    const QVariant mark = db.scalar(u"select 书籍编号 from 书籍信息 order by 书籍编号 limit 1 offset ?"_qs, {2 * kSample - 1});
    return mark.isValid() && f.last <= mark.toString();
}
} // namespace

std::vector<BookHit> booksContaining(Connection& db, const QString& text, int limit)
{
    std::vector<BookHit> hits;
    const QString t = values::trimSpaces(text);
    if (t.isEmpty() || limit <= 0) return hits;
    const QString pattern = containsPattern(t);
    const QString matches = db.contains(u"b.书名"_qs, u"?1"_qs) + u" or "_qs + db.contains(u"b.作者"_qs, u"?1"_qs) +
                            u" or "_qs + db.contains(u"b.书籍编号"_qs, u"?1"_qs);
    const QString columns = u"select b.书籍编号, b.书名, b.作者, b.是否被借出, case when exists (select 1 from 图书注销 w "
                            "where w.书籍编号 = b.书籍编号) then 1 else 0 end"_qs;
    QStringList terms = searchterms::available(db) ? searchterms::queryTerms(t) : QStringList();
    // One term is exact by itself (its books are the hits): nothing to choose.
    if (terms.size() > 1) {
        std::vector<Frequency> counted;
        for (const QString& term : std::as_const(terms)) counted.push_back(frequency(db, term));
        std::stable_sort(counted.begin(), counted.end(),
                         [](const Frequency& a, const Frequency& b) { return a.rarerThan(b); });
        terms.clear();
        if (!mostBooksHave(db, counted.front()))
            for (const Frequency& f : counted) terms << f.term;
    }
    QString sql;
    QVariantList binds{pattern, limit};
    if (terms.isEmpty()) {
        // Nothing to look up, or a term nearly every book has: the books
        // are read in number order until enough are found.
        sql = columns + u" from 书籍信息 b where "_qs + matches + u" order by b.书籍编号 limit ?2"_qs;
    } else {
        // Every book that contains the text has each of its terms, so the
        // books of the rarest term, walked in number order, with the other
        // terms and then the pattern itself checked, give exactly the hits
        // of a full scan, in the same order.
        sql = columns + u" from 图书检索词 x"_qs + db.joinEach(u"书籍信息"_qs, u"b"_qs, u"书籍编号"_qs, u"x.书籍编号"_qs) +
              u" where x.词 = ?3"_qs;
        binds << terms[0];
        for (qsizetype i = 1; i < std::min<qsizetype>(terms.size(), kTermsUsed); ++i) {
            sql += u" and exists (select 1 from 图书检索词 y%1 where y%1.词 = ?%2 and y%1.书籍编号 = x.书籍编号)"_qs.arg(i).arg(
                i + 3);
            binds << terms[i];
        }
        sql += u" and ("_qs + matches + u") order by x.书籍编号 limit ?2"_qs;
    }
    Statement st(db, sql, binds);
    while (st.step())
        hits.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                        st.value(4).toLongLong() != 0});
    return hits;
}

} // namespace search
