/*
 * Groups the library's copies (书籍信息) under titles (书目): a copy's ISBN and texts give a key, and
 * 书目复本 links the copy to a title. create() and save() store that key with the title, and resolve()
 * looks a title up by it before making a new one. fill() builds titles and links in one go from
 * the books, while the copy... functions follow later changes to a single book. merge(), split()
 * and keepApart() carry out decisions about the sets review() proposes; problems() and repair()
 * compare links and keys with the tables and put them right. Just keepApart(), merge() and split()
 * open a transaction here; the other writers run in whatever their caller has open.
 */
#include "titles.h"
#include "callnumber.h"
#include "connection.h"
#include "csv.h"
#include "schema.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the free functions below a tr() whose translation context is "titles".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(titles)
};
} // namespace

namespace titles {

namespace {
constexpr int kPerStatement = 64; // rows of one insert: well within either engine's bound values
constexpr int kExamples = 5;      // numbers named in one line of the check

// The column order is a contract with titleFrom(), which reads by position; list() begins its own
// select with the same ten columns.
const QString kSelectTitle = u"select 书目编号, 书名, 作者, 出版社, 出版年, isbn, 索书号, 分类号, 页数, 备注 from 书目"_data;

// Reads ten columns starting at `at`, in kSelectTitle's order. A column added or moved there has
// to change here and in list(), whose counts follow at 10 to 12.
Title titleFrom(const Statement& st, int at = 0)
{
    Title t;
    t.id = st.value(at).toLongLong();
    t.title = st.value(at + 1).toString();
    t.author = st.value(at + 2).toString();
    t.publisher = st.value(at + 3).toString();
    t.year = st.value(at + 4).toString();
    t.isbn = st.value(at + 5).toString();
    t.callNumber = st.value(at + 6).toString();
    t.classNumber = st.value(at + 7).toString();
    t.pages = st.value(at + 8).toInt();
    t.note = st.value(at + 9).toString();
    return t;
}

// Computed from the fields as they stand in t, not read from 归并键, so a changed Title gives its new
// key before it is saved.
QString keyOf(const Title& t) { return key(t.isbn, t.title, t.author, t.publisher); }

// Holds (预约, written by the library's holds unit) are on a title; when a
// copy changes title here, a hold that keeps the copy goes with it, in the
// same transaction. A library from before holds has no such table.
bool hasHolds(const Connection& conn)
{
    // Worked out once per process: the first listed version whose tables include 预约, or 0 when
    // none does.
    static const int since = [] {
        for (const schema::Version& v : schema::versions())
            for (const schema::Table& t : v.tables)
                if (t.name == u"预约"_data) return v.number;
        return 0;
    }();
    // Version 0 counts as having the table. If it came with version 7, say, then 6 gives false,
    // while 7 and 0 give true.
    const int version = conn.schemaVersion();
    return since > 0 && (version == 0 || version >= since);
}
// Moves just the hold that keeps this very copy (到书); holds still waiting stay with the old title.
// split() and copyRenamed() call it after they change the link.
void copyMoved(Connection& conn, const QString& bookNo, qint64 titleId)
{
    if (hasHolds(conn)) conn.exec(u"update 预约 set 书目编号 = ? where 书籍编号 = ? and 状态 = '到书'"_data, {titleId, bookNo});
}

// Rows of `columns` values each, inserted a batch at a time.
void insertRows(Connection& conn, const QString& head, int columns, const QVariantList& values)
{
    // `values` is one flat list, row after row, and must hold whole rows, since the division drops
    // a remainder. An empty list gives no rows and runs no statement.
    const qsizetype rows = values.size() / columns;
    QString one = u"("_s;
    for (int c = 0; c < columns; ++c) one += c ? u", ?"_s : u"?"_s;
    one += u")"_s;
    for (qsizetype first = 0; first < rows; first += kPerStatement) {
        // The last batch may be shorter, so the statement is put together per batch. 150 rows of 2
        // columns go as 64, 64 and 22; the second batch binds values 128 to 255.
        const qsizetype n = std::min<qsizetype>(kPerStatement, rows - first);
        QString sql = head + u" values "_s;
        for (qsizetype i = 0; i < n; ++i) sql += (i ? u", "_s : QString()) + one;
        conn.exec(sql, values.mid(first * columns, n * columns));
    }
}

// `count` is the full number found, while `items` may already be cut to kExamples by numbers(); so
// the count decides on the trailing 等. With 7 found, five are named and 等 follows.
QString examples(const QStringList& items, qint64 count)
{
    return items.mid(0, kExamples).join(Texts::tr("、")) + (count > kExamples ? Texts::tr(" 等") : QString());
}
} // namespace

namespace {
// The rule of hasHolds() applied to the titles' table. It takes a bare version so that
// openProbes() can ask without a connection.
bool availableIn(int version)
{
    static const int since = [] {
        for (const schema::Version& v : schema::versions())
            for (const schema::Table& t : v.tables)
                if (t.name == kTitles) return v.number;
        return 0;
    }();
    return since > 0 && (version == 0 || version >= since);
}
} // namespace

bool available(const Connection& conn) { return availableIn(conn.schemaVersion()); }

// The form in which texts are compared in keys and in review(): width and case are levelled and
// the ends trimmed, while spaces inside stay. Stored keys depend on it, so a change here makes
// them stale until repair() rewrites them.
QString folded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        char16_t u = ch.unicode();
        // Full-width forms lie in the same order as ASCII: Ａ (0xFF21) becomes 0x21 + 0x20 = 0x41,
        // A.
        if (u >= 0xFF01 && u <= 0xFF5E) u = char16_t(u - 0xFF01 + 0x21);
        else if (u == 0x3000) u = u' ';
        // A separate test, not an else of the one above, so that a full-width capital just turned
        // into ASCII is lowered too: Ａ ends as a.
        if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
        else if (u >= 0xC0 && u < 0x250) u = QChar::toLower(u); // Latin-1 and Latin Extended
        out += QChar(u);
    }
    return out.trimmed();
}

// With an ISBN, author and publisher play no part; without one, all three texts count. The leading
// a or b keeps the two kinds from meeting. The ISBN is taken as given, so it must already be in
// one spelling. Without an ISBN, title "AB", author "C" and no publisher give "b2:ab1:c0:".
QString key(const QString& isbn13, const QString& title, const QString& author, const QString& publisher)
{
    // Each part after its length: no text can end one part and begin the
    // next (and no control character, which a text column refuses).
    auto part = [](const QString& text) { return QString::number(text.size()) + u':' + text; };
    if (!isbn13.isEmpty()) return u"a"_s + part(isbn13) + part(folded(title));
    return u"b"_s + part(folded(title)) + part(folded(author)) + part(folded(publisher));
}

// Returns 0 both when no title has the key and when several do: the second row is asked for just
// to notice that. Titles may share a key, as split() leaves them, and then none of them is picked.
qint64 findOne(Connection& conn, const QString& k)
{
    Statement st(conn, u"select 书目编号 from 书目 where 归并键 = ? limit 2"_data, {k});
    if (!st.step()) return 0;
    const qint64 id = st.value(0).toLongLong();
    return st.step() ? 0 : id;
}

namespace {
// The 中图法 class a title is counted under: as given, else read off its call number.
QString classOf(const Title& t) { return t.classNumber.isEmpty() ? callno::classNumber(t.callNumber) : t.classNumber; }
} // namespace

// Derives the class and the key itself, so callers need not set them; t.id is ignored and the new
// number returned. 保留 is not named and takes its column default.
qint64 create(Connection& conn, const Title& t)
{
    return conn.insert(kTitles,
                       u"insert into 书目 (书名, 作者, 出版社, 出版年, isbn, 索书号, 分类号, 页数, 备注, 归并键) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_data,
                       {t.title, t.author, t.publisher, t.year, t.isbn, t.callNumber, classOf(t), t.pages, t.note,
                        keyOf(t)});
}

std::optional<Title> load(Connection& conn, qint64 id)
{
    Statement st(conn, kSelectTitle + u" where 书目编号 = ?"_data, {id});
    if (!st.step()) return std::nullopt;
    return titleFrom(st);
}

// Overwrites the listed columns even with empty values, so pass a Title that was loaded whole. The
// key is written in the same statement to stay in step with the texts. Another title with the same
// key is not looked for.
void save(Connection& conn, const Title& t)
{
    conn.exec(u"update 书目 set 书名 = ?, 作者 = ?, 出版社 = ?, 出版年 = ?, isbn = ?, 索书号 = ?, 分类号 = ?, 页数 = ?, "
              "备注 = ?, 归并键 = ? where 书目编号 = ?"_data,
              {t.title, t.author, t.publisher, t.year, t.isbn, t.callNumber, classOf(t), t.pages, t.note, keyOf(t),
               t.id});
}

// A book without a link gives 0, which the callers read as "no title".
qint64 titleOf(Connection& conn, const QString& bookNo)
{
    return conn.scalar(u"select 书目编号 from 书目复本 where 书籍编号 = ?"_data, {bookNo}).toLongLong();
}

// Finds the title these fields belong to or makes it. When the key is ambiguous findOne() gives 0,
// so a further title is made rather than one chosen at random.
qint64 resolve(Connection& conn, const Title& fields)
{
    if (const qint64 id = findOne(conn, keyOf(fields))) return id;
    return create(conn, fields);
}

namespace {
// Counts link rows whether or not their books exist; copiesOf() joins 书籍信息 and so leaves out links
// to missing books.
int linksOf(Connection& conn, qint64 id)
{
    return conn.scalar(u"select count(*) from 书目复本 where 书目编号 = ?"_data, {id}).toInt();
}
} // namespace

// Withdrawal is counted in a subquery instead of joined, so that a copy gives one row however many
// 图书注销 rows it has.
std::vector<Copy> copiesOf(Connection& conn, qint64 id)
{
    std::vector<Copy> out;
    Statement st(conn, u"select b.书籍编号, b.是否被借出, (select count(*) from 图书注销 w where w.书籍编号 = b.书籍编号) "
                       "from 书目复本 l join 书籍信息 b on b.书籍编号 = l.书籍编号 where l.书目编号 = ?"_data,
                 {id});
    while (st.step()) out.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toInt() > 0});
    // Sorted by QString's own comparison, so the order doesn't hang on the database's collation.
    std::sort(out.begin(), out.end(), [](const Copy& a, const Copy& b) { return a.no < b.no; });
    return out;
}

// Withdrawn is tested before lent, so a copy that is both counts once, as withdrawn, and the three
// kinds add up to `copies`. list() follows the same precedence in SQL.
Counts countsOf(Connection& conn, qint64 id)
{
    Counts c;
    for (const Copy& copy : copiesOf(conn, id)) {
        ++c.copies;
        if (copy.withdrawn) ++c.withdrawn;
        else if (copy.onLoan == u"是"_data) ++c.lent;
        else ++c.onShelf;
    }
    return c;
}

// Empty when there is nothing to say: no titles in this schema, no book number, or no link. The
// total includes withdrawn copies: of 5 copies with 1 withdrawn and 2 lent it says 5 in all, 2 on
// the shelf.
QString copiesLine(Connection& conn, const QString& bookNo)
{
    if (!available(conn) || bookNo.isEmpty()) return {};
    const qint64 id = titleOf(conn, bookNo);
    if (id == 0) return {};
    const Counts c = countsOf(conn, id);
    return Texts::tr("同书共 %1 册，在架 %2 册").arg(c.copies).arg(c.onShelf);
}

// Meant for a database that has no titles yet: it creates titles and links without looking for
// existing ones. Books and details are read whole into memory, and their statements closed by the
// inner blocks, before the first insert.
void fill(Connection& conn)
{
    // The books in the order they were added, and what 图书详情 kept for them.
    struct Book {
        QString no, title, author, publisher, date;
    };
    std::vector<Book> books;
    {
        Statement st(conn, u"select 书籍编号, 书名, 作者, 出版社, 出版日期 from 书籍信息"_data +
                               conn.engine().naturalOrder(*schema::definition(u"书籍信息"_data)));
        while (st.step())
            books.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(),
                             st.value(3).toString(), st.value(4).toString()});
    }
    struct Details {
        QString isbn, callNumber, price, note;
        int pages = 0;
    };
    QHash<QString, Details> details;
    {
        Statement st(conn, u"select 书籍编号, isbn, 索书号, 价格, 页数, 备注 from 图书详情"_data);
        // The braces follow the order of the struct's members, not of the columns: the note
        // (column 5) comes before the page count (column 4).
        while (st.step())
            details.insert(st.value(0).toString(), {st.value(1).toString(), st.value(2).toString(),
                                                    st.value(3).toString(), st.value(5).toString(), st.value(4).toInt()});
    }
    // Titles in the order of their first copy; the first copy's fields, the
    // first call number and page count any copy has.
    QHash<QString, qsizetype> group;
    std::vector<Title> made;
    // For each book, at the same index, the position of its title in `made`; the database number
    // is known only after create().
    std::vector<qsizetype> titleOfBook(books.size());
    for (size_t i = 0; i < books.size(); ++i) {
        const Book& b = books[i];
        // A book without a 图书详情 row gets empty details, hence a key without ISBN.
        const Details d = details.value(b.no);
        const QString k = key(d.isbn, b.title, b.author, b.publisher);
        auto it = group.find(k);
        if (it == group.end()) {
            Title t;
            t.title = b.title;
            t.author = b.author;
            t.publisher = b.publisher;
            // The first four characters of the date: "2019-05-01" gives "2019".
            t.year = b.date.left(4);
            t.isbn = d.isbn;
            // The map holds a position, not a pointer, because push_back may move the vector's
            // elements.
            it = group.insert(k, qsizetype(made.size()));
            made.push_back(t);
        }
        Title& t = made[size_t(*it)];
        // The first copy that has a value wins: page counts of 0, 320 and 318 leave the title with
        // 320.
        if (t.callNumber.isEmpty()) t.callNumber = d.callNumber;
        if (t.pages == 0) t.pages = d.pages;
        titleOfBook[i] = *it;
    }
    std::vector<qint64> ids;
    ids.reserve(made.size());
    // Titles go in before the links, which need their numbers; ids[k] is the number of made[k].
    for (const Title& t : made) ids.push_back(create(conn, t));
    QVariantList links, copies;
    for (size_t i = 0; i < books.size(); ++i) {
        links << books[i].no << ids[size_t(titleOfBook[i])];
        const auto d = details.constFind(books[i].no);
        // Only copies with a price or a note get a 复本详情 row; the other details have gone to the
        // title.
        if (d != details.cend() && (!d->price.isEmpty() || !d->note.isEmpty())) copies << books[i].no << d->price << d->note;
    }
    insertRows(conn, u"insert into 书目复本 (书籍编号, 书目编号)"_data, 2, links);
    insertRows(conn, u"insert into 复本详情 (书籍编号, 价格, 备注)"_data, 3, copies);
}

// Both filters are optional and narrow together when given. The left joins keep titles without
// copies in the list, with all counts 0, because count() skips the null book numbers.
std::vector<Listed> list(Connection& conn, const QString& isbn13, const QString& search)
{
    QString sql = u"select t.书目编号, t.书名, t.作者, t.出版社, t.出版年, t.isbn, t.索书号, t.分类号, t.页数, t.备注, "
                  "count(b.书籍编号), "
                  "coalesce(sum(case when w.书籍编号 is not null then 1 else 0 end), 0), "
                  "coalesce(sum(case when w.书籍编号 is null and b.是否被借出 = '是' then 1 else 0 end), 0) "
                  "from 书目 t left join 书目复本 l on l.书目编号 = t.书目编号 "
                  "left join 书籍信息 b on b.书籍编号 = l.书籍编号 left join 图书注销 w on w.书籍编号 = l.书籍编号"_data;
    QStringList where;
    QVariantList binds;
    if (!isbn13.isEmpty()) {
        where << u"t.isbn = ?"_s;
        binds << isbn13;
    }
    if (!search.isEmpty()) {
        const Engine& e = conn.engine();
        where << u"("_s + e.contains(u"t.书名"_data, u"?"_s) + u" or "_s + e.contains(u"t.作者"_data, u"?"_s) + u")"_s;
        QString pattern = u"%"_s; // the engine's contains-pattern: a backslash escapes
        for (const QChar c : search) {
            // Wildcards typed by the user are to match themselves: 50%_a becomes %50\%\_a%.
            if (c == u'\\' || c == u'%' || c == u'_') pattern += u'\\';
            pattern += c;
        }
        pattern += u'%';
        // Bound twice, once for 书名 and once for 作者. The binds must keep the order of the
        // conditions, the ISBN first.
        binds << pattern << pattern;
    }
    if (!where.isEmpty()) sql += u" where "_s + where.join(u" and "_s);
    // Names every plain column of the select, as grouping demands; a column added above belongs
    // here too.
    sql += u" group by t.书目编号, t.书名, t.作者, t.出版社, t.出版年, t.isbn, t.索书号, t.分类号, t.页数, t.备注 "
           "order by t.书目编号"_data;
    std::vector<Listed> out;
    Statement st(conn, sql, binds);
    while (st.step()) {
        Listed l;
        l.t = titleFrom(st);
        l.counts.copies = st.value(10).toInt();
        l.counts.withdrawn = st.value(11).toInt();
        l.counts.lent = st.value(12).toInt();
        // The two sums never share a copy, so subtracting is enough: 5 copies, 1 withdrawn and 2
        // lent leave 2.
        l.counts.onShelf = l.counts.copies - l.counts.withdrawn - l.counts.lent;
        out.push_back(std::move(l));
    }
    return out;
}

// The order is shared with listCells(), and toCsv() picks columns by their position in it.
QStringList listHeader()
{
    return {u"书目编号"_data, u"书名"_data, u"作者"_data, u"出版社"_data, u"ISBN"_s, u"索书号"_data,
            Texts::tr("册数"),     Texts::tr("在架"), Texts::tr("借出"), Texts::tr("注销")};
}

QStringList listCells(const Listed& l)
{
    return {QString::number(l.t.id),           l.t.title,
            l.t.author,                        l.t.publisher,
            l.t.isbn,                          l.t.callNumber,
            QString::number(l.counts.copies),  QString::number(l.counts.onShelf),
            QString::number(l.counts.lent),    QString::number(l.counts.withdrawn)};
}

QByteArray toCsv(const std::vector<Listed>& rows)
{
    QByteArray out;
    csv::appendRecord(out, listHeader());
    for (const Listed& l : rows) {
        QStringList f = listCells(l);
        // Positions 1, 2, 3 and 5 are 书名, 作者, 出版社 and 索书号, the free texts. They shift if
        // listCells() changes its order.
        for (int i : {1, 2, 3, 5}) f[i] = csv::guardFormula(f[i]);
        csv::appendRecord(out, f);
    }
    return out;
}

namespace {
// The setting's name under which a set is remembered. Takes its own copy to sort, so {12, 7} and
// {7, 12} both give "书目分开 7,12".
QString apartName(std::vector<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    QStringList parts;
    for (qint64 id : ids) parts << QString::number(id);
    return u"书目分开 "_data + parts.join(u","_s);
}
} // namespace

// Proposes sets of titles that may be one: those that share an ISBN, and those with the same
// folded 书名 and 作者. It changes nothing; merge() or keepApart() settles a set.
std::vector<std::vector<Title>> review(Connection& conn)
{
    std::vector<Title> all;
    {
        Statement st(conn, kSelectTitle + u" order by 书目编号"_data);
        while (st.step()) all.push_back(titleFrom(st));
    }
    QSet<QString> apart;
    {
        Statement st(conn, u"select 名称 from 系统设置 where 名称 like '书目分开 %'"_data);
        while (st.step()) apart.insert(st.value(0).toString());
    }
    // Members by the ISBN they share, and by 书名 and 作者 (folded).
    std::map<QString, std::vector<size_t>> byIsbn, byName;
    // Titles come in order of number, so the positions in each set rise. That lets the same set
    // found by ISBN and by name compare equal and be listed once.
    for (size_t i = 0; i < all.size(); ++i) {
        if (!all[i].isbn.isEmpty()) byIsbn[all[i].isbn].push_back(i);
        byName[folded(all[i].title) + u'\x1f' + folded(all[i].author)].push_back(i);
    }
    std::vector<std::vector<size_t>> sets;
    for (const auto* m : {&byIsbn, &byName})
        for (const auto& [k, members] : *m)
            if (members.size() > 1 && std::find(sets.begin(), sets.end(), members) == sets.end()) sets.push_back(members);
    // Orders the sets by their lowest title number instead of by ISBN or name.
    std::sort(sets.begin(), sets.end());
    std::vector<std::vector<Title>> out;
    for (const auto& s : sets) {
        std::vector<qint64> ids;
        std::vector<Title> titles;
        for (size_t i : s) {
            ids.push_back(all[i].id);
            titles.push_back(all[i]);
        }
        // Only the exact set is silenced: after 7 and 12 are kept apart, a third title that joins
        // them gives another name, and the set shows again.
        if (!apart.contains(apartName(ids))) out.push_back(std::move(titles));
    }
    return out;
}

// Saying it twice for the same set, in whatever order, leaves one row.
void keepApart(Connection& conn, const std::vector<qint64>& ids)
{
    const QString name = apartName(ids);
    Transaction tx(conn);
    if (conn.scalar(u"select count(*) from 系统设置 where 名称 = ?"_data, {name}).toInt() == 0)
        conn.exec(u"insert into 系统设置 (名称, 值) values (?, ?)"_data, {name, u"是"_data});
    tx.commit();
}

// The first title stays with its own fields; the others give up their copies and holds to it, and
// their fields go with their rows.
void merge(Connection& conn, const std::vector<qint64>& ids)
{
    if (ids.size() < 2) throw DbError(Texts::tr("请给出至少两个书目编号：第一个书目保留，其余书目的各册归入它。"));
    // A repeated number must be stopped here: with {5, 5} the loop below would move title 5's
    // copies to itself and then delete title 5.
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t j = i + 1; j < ids.size(); ++j)
            if (ids[i] == ids[j]) throw DbError(Texts::tr("书目 %1 出现了两次：书目不能与自己合并，没有做任何修改。").arg(ids[i]));
    Transaction tx(conn);
    // Every number is looked up before the first change, so a missing one is found while nothing
    // has been touched.
    for (qint64 id : ids)
        if (!conn.scalar(u"select 书目编号 from 书目 where 书目编号 = ?"_data, {id}).isValid())
            throw DbError(Texts::tr("书目 %1 不存在，没有做任何修改。").arg(id));
    for (size_t i = 1; i < ids.size(); ++i) {
        // Copies and holds move before the delete, so that nothing names the title when it goes.
        conn.exec(u"update 书目复本 set 书目编号 = ? where 书目编号 = ?"_data, {ids[0], ids[i]});
        if (hasHolds(conn)) conn.exec(u"update 预约 set 书目编号 = ? where 书目编号 = ?"_data, {ids[0], ids[i]});
        conn.exec(u"delete from 书目 where 书目编号 = ?"_data, {ids[i]});
    }
    if (hasHolds(conn)) {
        // A reader who waited for two of the titles waits once: the hold
        // that keeps a copy, else the oldest, stays; the other waiting ones end.
        conn.exec(u"update 预约 set 状态 = '取消' where 书目编号 = ? and 状态 = '等待' and exists (select 1 from 预约 o "
                  "where o.书目编号 = 预约.书目编号 and o.读者编号 = 预约.读者编号 and o.预约编号 <> 预约.预约编号 and "
                  "(o.状态 = '到书' or (o.状态 = '等待' and (o.预约日期 < 预约.预约日期 or "
                  "(o.预约日期 = 预约.预约日期 and o.预约编号 < 预约.预约编号)))))"_data,
                  {ids[0]});
        // A title with any hold row, even an ended one, is marked 保留, which keeps repair() from
        // deleting it should it lose its last copy.
        conn.exec(u"update 书目 set 保留 = 1 where 书目编号 = ? and exists (select 1 from 预约 h where h.书目编号 = ?)"_data,
                  {ids[0], ids[0]});
    }
    tx.commit();
}

// Gives one copy a title of its own with the same fields. A title's sole copy is refused, since
// the old title would be left empty.
qint64 split(Connection& conn, const QString& bookNo)
{
    Transaction tx(conn);
    const qint64 id = titleOf(conn, bookNo);
    if (id == 0) throw DbError(Texts::tr("书籍编号“%1”不存在（或没有书目），没有做任何修改。").arg(bookNo));
    if (linksOf(conn, id) < 2)
        throw DbError(Texts::tr("图书 %1 是书目 %2 唯一的一册，已经是单独的书目，没有做任何修改。").arg(bookNo).arg(id));
    Title t = *load(conn, id);
    // The new title has the same key as the old. findOne() then answers 0 for that key, and
    // review() lists the pair until keepApart() is told of it.
    const qint64 made = create(conn, t);
    conn.exec(u"update 书目复本 set 书目编号 = ? where 书籍编号 = ?"_data, {made, bookNo});
    copyMoved(conn, bookNo, made);
    tx.commit();
    return made;
}

namespace {
// The first few numbers for the message, and how many rows there were in all.
struct Found {
    QStringList items;
    qint64 count = 0;
};
// Reads the first column of each row. It runs through the whole result for the count but keeps at
// most kExamples numbers.
Found numbers(Connection& conn, const QString& sql)
{
    Found f;
    Statement st(conn, sql);
    while (st.step()) {
        if (f.items.size() < kExamples) f.items << st.value(0).toString();
        ++f.count;
    }
    return f;
}

const QString kBooksWithout = u"select b.书籍编号 from 书籍信息 b where not exists (select 1 from 书目复本 l where l.书籍编号 = b.书籍编号)"_data;
const QString kLinksToNoBook = u"select l.书籍编号 from 书目复本 l where not exists (select 1 from 书籍信息 b where b.书籍编号 = l.书籍编号)"_data;
const QString kLinksToNoTitle = u"select l.书籍编号 from 书目复本 l where not exists (select 1 from 书目 t where t.书目编号 = l.书目编号)"_data;
// Titles marked 保留 are meant to outlive their copies, so they are no finding.
const QString kEmptyTitles = u"select t.书目编号 from 书目 t where t.保留 = 0 and not exists (select 1 from 书目复本 l where l.书目编号 = t.书目编号)"_data;

// Titles whose stored key is not the one their fields give.
std::vector<std::pair<qint64, QString>> staleKeys(Connection& conn)
{
    // Pairs each title with the key it should have, so that repair() can write it without working
    // it out again.
    std::vector<std::pair<qint64, QString>> out;
    Statement st(conn, u"select 书目编号, isbn, 书名, 作者, 出版社, 归并键 from 书目"_data);
    while (st.step()) {
        const QString k = key(st.value(1).toString(), st.value(2).toString(), st.value(3).toString(), st.value(4).toString());
        if (k != st.value(5).toString()) out.push_back({st.value(0).toLongLong(), k});
    }
    return out;
}
} // namespace

std::vector<OpenProbe> openProbes(int version)
{
    if (!availableIn(version)) return {};
    // Each book one link and each link one book (both keys unique, read in
    // key order); every title a link names is there.
    return {{OpenProbe::Kind::Equal, u"select 书籍编号 from 书籍信息 order by 书籍编号"_data,
             u"select 书籍编号 from 书目复本 order by 书籍编号"_data},
            {OpenProbe::Kind::Within, u"select distinct 书目编号 from 书目复本 order by 书目编号"_data,
             u"select 书目编号 from 书目 order by 书目编号"_data}};
}

// The quick form of the first three findings of problems(): limit 1 lets it end at the first bad
// row. Empty titles and stale keys do not count here.
bool linksBroken(Connection& conn)
{
    if (!available(conn)) return false;
    return conn.scalar(u"select count(*) from (select 1 from 书籍信息 b where not exists (select 1 from 书目复本 l "
                       "where l.书籍编号 = b.书籍编号) union all select 1 from 书目复本 l where not exists "
                       "(select 1 from 书籍信息 b where b.书籍编号 = l.书籍编号) or not exists "
                       "(select 1 from 书目 t where t.书目编号 = l.书目编号) limit 1) as x"_data)
               .toLongLong() > 0;
}

// Reads only. An empty list means no finding, or a schema without titles.
QStringList problems(Connection& conn)
{
    QStringList out;
    if (!available(conn)) return out;
    if (const Found f = numbers(conn, kBooksWithout); f.count)
        out << Texts::tr("%1 本图书没有书目（%2）").arg(f.count).arg(examples(f.items, f.count));
    if (const Found f = numbers(conn, kLinksToNoBook); f.count)
        out << Texts::tr("书目复本中有 %1 行指向不存在的图书（%2）").arg(f.count).arg(examples(f.items, f.count));
    if (const Found f = numbers(conn, kLinksToNoTitle); f.count)
        out << Texts::tr("书目复本中有 %1 行指向不存在的书目（图书 %2）").arg(f.count).arg(examples(f.items, f.count));
    if (const Found f = numbers(conn, kEmptyTitles); f.count)
        out << Texts::tr("%1 个书目没有任何一册（书目 %2）").arg(f.count).arg(examples(f.items, f.count));
    if (const auto stale = staleKeys(conn); !stale.empty()) {
        QStringList ids;
        for (const auto& [id, k] : stale) ids << QString::number(id);
        out << Texts::tr("%1 个书目的归并键与书名、作者、出版社、ISBN 不符（书目 %2）").arg(stale.size()).arg(
            examples(ids, qint64(stale.size())));
    }
    return out;
}

// The order matters: dropping links to missing titles turns their books into books without a
// title, the keys are refreshed before resolve() searches by them, and empty titles go last
// because resolve() may have given one a copy again.
QStringList repair(Connection& conn)
{
    QStringList out;
    if (!available(conn)) return out;
    if (const int n = conn.exec(u"delete from 书目复本 where not exists (select 1 from 书籍信息 b where b.书籍编号 = 书目复本.书籍编号)"_data))
        out << Texts::tr("书目复本：删除了 %1 行指向不存在的图书的记录").arg(n);
    if (const int n = conn.exec(u"delete from 书目复本 where not exists (select 1 from 书目 t where t.书目编号 = 书目复本.书目编号)"_data))
        out << Texts::tr("书目复本：删除了 %1 行指向不存在的书目的记录（这些图书按规则重新归入书目）").arg(n);
    for (const auto& [id, k] : staleKeys(conn)) conn.exec(u"update 书目 set 归并键 = ? where 书目编号 = ?"_data, {k, id});
    // Collected first and linked afterwards, so the query is not still reading 书目复本 while rows are
    // added to it. No ISBN is filled in, so these books match titles by the three texts, among
    // those without an ISBN.
    std::vector<Title> orphans;
    {
        Statement st(conn, u"select b.书籍编号, b.书名, b.作者, b.出版社, b.出版日期 from 书籍信息 b where not exists "
                           "(select 1 from 书目复本 l where l.书籍编号 = b.书籍编号)"_data);
        while (st.step()) {
            Title t;
            t.note = st.value(0).toString(); // the book's number, for the loop below
            t.title = st.value(1).toString();
            t.author = st.value(2).toString();
            t.publisher = st.value(3).toString();
            t.year = st.value(4).toString().left(4);
            orphans.push_back(t);
        }
    }
    for (Title t : orphans) {
        const QString bookNo = t.note;
        // Cleared before resolve(), or a newly made title would store the book's number as its 备注.
        t.note.clear();
        const qint64 id = resolve(conn, t);
        linkCopy(conn, bookNo, id);
        out << Texts::tr("图书 %1：归入书目 %2").arg(bookNo).arg(id);
    }
    if (const int n = conn.exec(u"delete from 书目 where 保留 = 0 and not exists "
                                "(select 1 from 书目复本 l where l.书目编号 = 书目.书目编号)"_data))
        out << Texts::tr("书目：删除了 %1 个没有任何一册的书目").arg(n);
    return out;
}

// A plain insert: the book must have no link yet, as a book has one link at most. To move a linked
// copy, update its row instead.
void linkCopy(Connection& conn, const QString& bookNo, qint64 titleId)
{
    conn.exec(u"insert into 书目复本 (书籍编号, 书目编号) values (?, ?)"_data, {bookNo, titleId});
}

// Call it after the book's row has changed, since the new texts are read from there. Depending on
// the title's other copies, it edits the title, leaves it alone, or moves the copy.
void copyRenamed(Connection& conn, const QString& bookNo)
{
    Title fields;
    {
        Statement st(conn, u"select 书名, 作者, 出版社, 出版日期 from 书籍信息 where 书籍编号 = ?"_data, {bookNo});
        if (!st.step()) return;
        fields.title = st.value(0).toString();
        fields.author = st.value(1).toString();
        fields.publisher = st.value(2).toString();
        fields.year = st.value(3).toString().left(4);
    }
    const qint64 id = titleOf(conn, bookNo);
    // Empty in two cases: the book has no link, or its link names a title that is gone. The second
    // link must be deleted before linkCopy() can insert.
    const std::optional<Title> old = id ? load(conn, id) : std::nullopt;
    if (!old) {
        if (id) conn.exec(u"delete from 书目复本 where 书籍编号 = ?"_data, {bookNo});
        linkCopy(conn, bookNo, resolve(conn, fields));
        return;
    }
    // The copy keeps what identifies its edition: the ISBN and the year.
    fields.isbn = old->isbn;
    fields.year = old->year;
    // The sole copy takes its title along: the row is edited in place and keeps its number, call
    // number, pages and note. Another title with the new key is not joined.
    if (linksOf(conn, id) == 1) {
        conn.exec(u"update 书目 set 书名 = ?, 作者 = ?, 出版社 = ?, 归并键 = ? where 书目编号 = ?"_data,
                  {fields.title, fields.author, fields.publisher, keyOf(fields), id});
        return;
    }
    const QString k = keyOf(fields);
    // Equal keys mean the copy still belongs here: a change of case or width alone, or of the
    // publisher when there is an ISBN. The title's own texts then stay as they were.
    if (k == keyOf(*old)) return;
    qint64 target = findOne(conn, k);
    // The new title gets the texts, ISBN and year; call number, pages and note stay with the old
    // one, which still has at least one other copy.
    if (target == 0) target = create(conn, fields);
    conn.exec(u"update 书目复本 set 书目编号 = ? where 书籍编号 = ?"_data, {target, bookNo});
    copyMoved(conn, bookNo, target);
}

// The title is untouched, as only the rows that name the copy follow. Of the holds, that is the
// one keeping it (到书).
void copyRenumbered(Connection& conn, const QString& oldNo, const QString& newNo)
{
    if (oldNo == newNo) return;
    conn.exec(u"update 书目复本 set 书籍编号 = ? where 书籍编号 = ?"_data, {newNo, oldNo});
    conn.exec(u"update 复本详情 set 书籍编号 = ? where 书籍编号 = ?"_data, {newNo, oldNo});
    if (hasHolds(conn)) conn.exec(u"update 预约 set 书籍编号 = ? where 书籍编号 = ? and 状态 = '到书'"_data, {newNo, oldNo});
}

void copyRemoved(Connection& conn, const QString& bookNo)
{
    // Looked up first, because the link that gives the answer is deleted below.
    const qint64 id = titleOf(conn, bookNo);
    conn.exec(u"delete from 复本详情 where 书籍编号 = ?"_data, {bookNo});
    conn.exec(u"delete from 书目复本 where 书籍编号 = ?"_data, {bookNo});
    // A copy kept for a hold that goes keeps nothing: the hold waits again, in its place.
    if (hasHolds(conn))
        conn.exec(u"update 预约 set 状态 = '等待', 书籍编号 = '', 保留至 = '' where 书籍编号 = ? and 状态 = '到书'"_data,
                  {bookNo});
    // While other copies remain the title stays as it is. The last copy's title is kept and marked
    // 保留 if the copy was ever lent or a hold names the title, and deleted otherwise.
    if (id == 0 || linksOf(conn, id) > 0) return;
    if (conn.scalar(u"select 1 from 借阅历史 where 书籍编号 = ? limit 1"_data, {bookNo}).isValid() ||
        (hasHolds(conn) && conn.scalar(u"select 1 from 预约 where 书目编号 = ? limit 1"_data, {id}).isValid()))
        conn.exec(u"update 书目 set 保留 = 1 where 书目编号 = ?"_data, {id});
    else
        conn.exec(u"delete from 书目 where 书目编号 = ?"_data, {id});
}

} // namespace titles
