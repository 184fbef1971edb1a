#include "opacviews.h"
#include "connection.h"
#include "dberror.h"
#include "history.h"
#include "holds.h"
#include "schema.h"
#include "search.h"
#include "searchterms.h"
#include "values.h"
#include "versions.h"

#include <QHash>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(opacviews)
};
} // namespace

namespace opacviews {

void openForReading(Connection& conn)
{
    const QString text = Connection::workingLibraryText();
    const QString conninfo = Connection::serverOf(text);
    if (conninfo.isEmpty()) {
        conn.openReadOnly(Connection::dataSource(text));
        // Read-only already by the open; this also stops a write through
        // anything SQLite would otherwise let a read-only handle do.
        conn.exec(u"PRAGMA query_only=ON"_s);
    } else {
        // Every transaction of the session read-only (unless the connection
        // text sets options of its own); the role it logs in as should
        // be able to do no more anyway.
        // (The variable is set only while these connections are made, so
        // that the holds' connection can write.)
        const bool own = !qEnvironmentVariableIsSet("PGOPTIONS");
        if (own) qputenv("PGOPTIONS", "-c default_transaction_read_only=on");
        try {
            conn.openServer(conninfo, true, Connection::schemaOf(text));
        } catch (...) {
            if (own) qunsetenv("PGOPTIONS");
            throw;
        }
        if (own) qunsetenv("PGOPTIONS");
    }
    if (conn.schemaVersion() != schema::current().number) {
        const int v = conn.schemaVersion();
        conn.close();
        throw DbError(versions::outdatedText(v, false));
    }
}

void openForHolds(Connection& conn)
{
    conn.open(Connection::workingLibraryText());
    if (!holds::available(conn)) {
        conn.close();
        throw DbError(Texts::tr("图书馆没有预约"));
    }
    conn.setUser(kHoldsBy);
}

namespace {
QString dateText(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return values::formatDate(v.toDate());
    return v.toString();
}

// Hyphens and spaces dropped; empty unless what is left can be part of an ISBN.
QString isbnPart(const QString& text)
{
    QString s;
    for (const QChar c : text)
        if (c != u'-' && c != u' ') s += c.toUpper();
    if (s.size() < 3) return {};
    for (const QChar c : s)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'X') return {};
    return s;
}

// The copies still in the collection.
const QString kLive = u"not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号)"_data;

// Counts of the titles named by `ids` (binds from ?1 on), into `lines`.
void fillCounts(Connection& conn, std::vector<TitleLine>& lines)
{
    if (lines.empty()) return;
    QStringList marks;
    QVariantList binds;
    QHash<qint64, TitleLine*> byId;
    for (TitleLine& l : lines) {
        binds << l.id;
        marks << u"?%1"_s.arg(binds.size());
        byId.insert(l.id, &l);
    }
    Statement st(conn,
                 u"select l.书目编号, count(*), sum(case when b.是否被借出 = '是' then 0 else 1 end), "
                 "min(case when b.是否被借出 = '是' then (select min(i.应还日期) from 借阅信息 i "
                 "where i.书籍编号 = b.书籍编号) end) from 书目复本 l "
                 "join 书籍信息 b on b.书籍编号 = l.书籍编号 where l.书目编号 in ("_data +
                     marks.join(u", "_s) + u") and "_s + kLive + u" group by l.书目编号"_data,
                 binds);
    while (st.step()) {
        TitleLine* l = byId.value(st.value(0).toLongLong());
        if (!l) continue;
        l->copies = st.value(1).toInt();
        l->onShelf = st.value(2).toInt();
        if (l->onShelf == 0) l->earliestDue = dateText(st.value(3));
    }
}

TitleLine lineFrom(const Statement& st, int first)
{
    TitleLine l;
    l.id = st.value(first).toLongLong();
    l.title = st.value(first + 1).toString();
    l.author = st.value(first + 2).toString();
    l.publisher = st.value(first + 3).toString();
    l.callNumber = st.value(first + 4).toString();
    l.isbn = st.value(first + 5).toString();
    l.year = st.value(first + 6).toString();
    return l;
}

const QString kTitleColumns = u"t.书目编号, t.书名, t.作者, t.出版社, t.索书号, t.isbn, t.出版年"_data;
} // namespace

SearchPage search(Connection& conn, const QString& text, int page, int perPage)
{
    SearchPage out;
    const QString t = values::trimSpaces(text);
    if (t.isEmpty() || perPage <= 0 || page < 0) return out;
    const QString isbn = isbnPart(t);
    // ?1 the pattern, ?2 the ISBN's, ?3 the limit, ?4 the offset, ?5 whether
    // call numbers are searched, the index's from ?6.
    QVariantList binds{search::containsPattern(t), isbn.isEmpty() ? QString(u""_s) : search::containsPattern(isbn), perPage,
                       qint64(page) * perPage, 0};
    const std::optional<TermNarrowing> n = searchterms::narrowing(conn, t, 6);
    QString books = u"select l.书目编号 as id from "_data + (n ? n->from : u"书籍信息 b"_data) +
                    u" join 书目复本 l on l.书籍编号 = b.书籍编号 where "_data + (n ? n->where + u" and "_s : QString()) +
                    u"("_s + conn.contains(u"b.书名"_data, u"?1"_s) + u" or "_s + conn.contains(u"b.作者"_data, u"?1"_s) +
                    u") and "_data + kLive;
    // Call numbers and ISBNs are ASCII: a text with any other character
    // (most searches, in Chinese) cannot be in one, and the titles are not
    // read for it.
    bool ascii = true;
    for (const QChar c : t) ascii = ascii && c.unicode() < 128;
    const QString live = u"exists (select 1 from 书目复本 c join 书籍信息 b on b.书籍编号 = c.书籍编号 "
                         "where c.书目编号 = t.书目编号 and "_data +
                         kLive + u")"_s;
    const QString own = u"select t.书目编号 from 书目 t where ?5 = 1 and ("_data + conn.contains(u"t.索书号"_data, u"?1"_s) +
                        u" or (?2 <> '' and "_s + conn.contains(u"t.isbn"_s, u"?2"_s) + u")) and "_data + live;
    binds[4] = ascii ? 1 : 0;
    if (n) binds += n->binds;
    // Each part names only titles with a copy still in the collection: the
    // books' part by the copy it matched, the titles' part by asking.
    const QString sql = u"with "_s + (n && !n->with.isEmpty() ? n->with + u", "_s : QString()) + u"hit as ("_s + books +
                        u" union "_s + own + u") select count(*) over (), "_s + kTitleColumns +
                        u" from 书目 t join hit h on h.id = t.书目编号"_data +
                        u" order by t.书名, t.书目编号 limit ?3 offset ?4"_data;
    {
        Statement st(conn, sql, binds);
        while (st.step()) {
            out.total = st.value(0).toLongLong();
            out.titles.push_back(lineFrom(st, 1));
        }
    }
    if (out.titles.empty() && page > 0) {
        // Past the last page: the count alone, with the first page's query.
        binds[3] = 0;
        Statement st(conn, sql, binds);
        if (st.step()) out.total = st.value(0).toLongLong();
    }
    fillCounts(conn, out.titles);
    return out;
}

std::optional<TitleView> title(Connection& conn, qint64 id)
{
    TitleView v;
    {
        Statement st(conn, u"select "_s + kTitleColumns + u", t.分类号, t.备注, t.页数 from 书目 t where t.书目编号 = ?1"_data,
                     {id});
        if (!st.step()) return std::nullopt;
        v.line = lineFrom(st, 0);
        v.classNumber = st.value(7).toString();
        v.note = st.value(8).toString();
        v.pages = st.value(9).toInt();
    }
    Statement st(conn,
                 u"select b.书籍编号, b.是否被借出, i.应还日期 from 书目复本 l join 书籍信息 b on b.书籍编号 = l.书籍编号 "
                 "left join 借阅信息 i on i.书籍编号 = b.书籍编号 where l.书目编号 = ?1 and "_data +
                     kLive + u" order by b.书籍编号"_data,
                 {id});
    while (st.step()) {
        CopyState c;
        c.no = st.value(0).toString();
        c.lent = st.value(1).toString() == u"是"_data;
        if (c.lent) c.due = dateText(st.value(2));
        // A book lent twice in 借阅信息 (a damaged library) is one copy.
        if (!v.copies.empty() && v.copies.back().no == c.no) continue;
        v.copies.push_back(c);
    }
    if (v.copies.empty()) return std::nullopt;
    v.line.copies = int(v.copies.size());
    v.line.onShelf = int(std::count_if(v.copies.begin(), v.copies.end(), [](const CopyState& c) { return !c.lent; }));
    if (v.line.onShelf == 0) {
        for (const CopyState& c : v.copies)
            if (!c.due.isEmpty() && (v.line.earliestDue.isEmpty() || c.due < v.line.earliestDue)) v.line.earliestDue = c.due;
    }
    return v;
}

std::optional<ReaderView> reader(Connection& conn, const QString& readerNo, const QDate& today, int pastLimit)
{
    ReaderView v;
    // An empty number would match every anonymised row of the history.
    if (values::trimSpaces(readerNo).isEmpty()) return std::nullopt;
    {
        Statement st(conn, u"select 读者编号, 读者姓名 from 读者信息 where 读者编号 = ?1"_data, {readerNo});
        if (!st.step()) return std::nullopt;
        v.no = st.value(0).toString();
        v.name = st.value(1).toString();
    }
    {
        Statement st(conn,
                     u"select 书籍编号, 书名, 借书日期, 应还日期 from 借阅信息 where 读者编号 = ?1 order by 应还日期, 借阅编号"_data,
                     {readerNo});
        while (st.step()) {
            ReaderLoan l{st.value(0).toString(), st.value(1).toString(), dateText(st.value(2)), dateText(st.value(3)), false};
            l.overdue = !l.due.isEmpty() && l.due < values::formatDate(today);
            v.loans.push_back(l);
        }
    }
    if (holds::available(conn)) {
        Statement st(conn,
                     u"select h.预约编号, h.书目编号, t.书名, h.状态, h.预约日期, h.保留至, (select count(*) from 预约 o "
                     "where o.书目编号 = h.书目编号 and o.状态 = ?2 and (o.预约日期 < h.预约日期 or (o.预约日期 = h.预约日期 "
                     "and o.预约编号 <= h.预约编号))) from 预约 h left join 书目 t on t.书目编号 = h.书目编号 "
                     "where h.读者编号 = ?1 and h.状态 in (?2, ?3) order by h.预约日期, h.预约编号"_data,
                     {readerNo, holds::kWaiting, holds::kReady});
        while (st.step()) {
            ReaderHold h;
            h.id = st.value(0).toLongLong();
            h.titleId = st.value(1).toLongLong();
            h.title = st.value(2).toString();
            h.state = st.value(3).toString();
            h.placed = st.value(4).toString();
            h.keptUntil = st.value(5).toString();
            h.position = h.state == holds::kWaiting ? st.value(6).toInt() : 0;
            v.holds.push_back(h);
        }
    }
    history::Filter f;
    f.readerNo = readerNo;
    for (const history::Row& r : history::find(conn, f, pastLimit)) v.past.push_back({r.bookNo, r.title, r.lent, r.returned});
    return v;
}

QString holdReader(Connection& conn, qint64 holdId)
{
    if (!holds::available(conn)) return {};
    return conn.scalar(u"select 读者编号 from 预约 where 预约编号 = ?1"_data, {holdId}).toString();
}

} // namespace opacviews
