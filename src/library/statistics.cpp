/*
 * Gathers one period's lending figures from the database into a report and turns that report into
 * tables, CSV bytes or aligned terminal text. compute() rejects unusable options, then reads
 * everything inside one snapshot: it first maps books and readers to their categories, then walks
 * the period's loans once to fill counters, and builds months, categories and rankings from those.
 * tables() is the single step between the figures and their presentation, so toText() and
 * writeCsvFolder() show the same rows and columns. The formatting functions take the finished
 * report or table and do not query the database.
 */
#include "statistics.h"
#include "connection.h"
#include "csv.h"
#include "exchange.h"
#include "history.h"
#include "holds.h"
#include "outputfile.h"
#include "settings.h"
#include "textrules.h"
#include "values.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QMap>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the free functions here a tr() whose translation context is "statistics".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(statistics)
};
} // namespace

namespace statistics {

namespace {

// The loans of the period: ended ones from the history, open ones from
// 借阅信息. Both halves use the index on 借书日期; binds: from, to, from, to.
const QString kLoans = u"(select 读者编号, 书籍编号, 借书日期 from 借阅历史 where 借书日期 >= ? and 借书日期 <= ? "
                       "union all select 读者编号, 书籍编号, 借书日期 from 借阅信息 where 借书日期 >= ? and 借书日期 <= ?) l"_data;

// Relies on days being stored as YYYY-MM-DD: "2025-03-14" gives "2025-03". compute() cuts the keys
// of its month map to the same length, so the two must stay alike.
QString monthOf(const QString& day) { return day.left(7); }

// Numbers are texts of the library and compared as such, the same on both
// engines whatever the server's collation (SQL's order by would follow it).
bool rankedBefore(const Ranked& a, const Ranked& b)
{
    // The numbers come from hash keys and so are distinct, which makes this a total order: the
    // ranking does not depend on the hash's iteration order. As texts, "B10" comes before "B2".
    if (a.loans != b.loans) return a.loans > b.loans;
    return a.no < b.no;
}

// The top n of (number, loans), ranked.
std::vector<Ranked> topOf(const QHash<QString, qint64>& counts, int n)
{
    // The rank is left at 0 and the name empty here; ranks are set below once the order is known,
    // and compute() looks up the names.
    std::vector<Ranked> all;
    all.reserve(size_t(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) all.push_back({0, it.key(), {}, it.value()});
    // n must not be negative, since the cast would turn it into a huge count; refusal() has
    // already required at least 1. The cut is by rows, not by places: with n = 2 and three books
    // on 5 loans each, the two lowest numbers stay and the third is dropped.
    const size_t keep = std::min(all.size(), size_t(n));
    std::partial_sort(all.begin(), all.begin() + qsizetype(keep), all.end(), rankedBefore);
    all.resize(keep);
    // Equal counts share a place and the next count takes the place after
    // them (1, 1, 3); within a place the order is by number.
    for (size_t i = 0; i < all.size(); ++i)
        all[i].rank = i > 0 && all[i].loans == all[i - 1].loans ? all[i - 1].rank : int(i) + 1;
    return all;
}

// Without a row the result is a null QString, which nameOf() tests for before it goes on to the
// history.
QString firstText(Connection& conn, const QString& sql, const QString& bind)
{
    Statement st(conn, sql, {bind});
    return st.step() ? st.value(0).toString() : QString();
}

// The current text when the row is still there, else the latest loan's
// (open loans are later than any ended one of the same book or reader).
QString nameOf(Connection& conn, const QString& table, const QString& nameColumn, const QString& keyColumn,
               const QString& no)
{
    // Table and column names cannot be bound in SQL, so they are pasted into the text and must be
    // constants of the program; the number, which is data, is bound.
    Statement cur(conn, u"select %1 from %2 where %3 = ?"_s.arg(nameColumn, table, keyColumn), {no});
    if (cur.step()) return cur.value(0).toString();
    // Dates as YYYY-MM-DD sort as text in time order, and 借阅编号 decides between loans of the same
    // day.
    const QString open = firstText(
        conn, u"select %1 from 借阅信息 where %2 = ? order by 借书日期 desc, 借阅编号 desc limit 1"_data.arg(nameColumn, keyColumn),
        no);
    if (!open.isNull()) return open;
    return firstText(
        conn, u"select %1 from 借阅历史 where %2 = ? order by 借书日期 desc, 借阅编号 desc limit 1"_data.arg(nameColumn, keyColumn),
        no);
}

// The categories in the order of their table (by 种类编号 for books, by
// name for readers), then those that rows use without a table row, then
// the loans of rows that are gone under `gone`, when there are any.
std::vector<Category> categories(const std::vector<std::pair<QString, QString>>& defined,
                                 const QHash<QString, qint64>& members, const QHash<QString, qint64>& loans,
                                 qint64 goneLoans, const QString& gone)
{
    std::vector<std::pair<QString, QString>> order = defined;
    // Sorts by the key and then by the name. Reader categories are passed with an empty key, so
    // for them the name alone decides.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::vector<Category> out;
    QHash<QString, bool> seen;
    for (const auto& [name, key] : order) {
        seen.insert(name, true);
        // value() gives 0 for a name it does not hold, so a defined category with no members and
        // no loans still gets its row.
        out.push_back({name, members.value(name), loans.value(name)});
    }
    QStringList extra;
    for (auto it = members.begin(); it != members.end(); ++it)
        if (!seen.contains(it.key())) extra << it.key();
    // Names already taken from members are passed over, so that no category is listed twice.
    for (auto it = loans.begin(); it != loans.end(); ++it)
        if (!seen.contains(it.key()) && !members.contains(it.key())) extra << it.key();
    std::sort(extra.begin(), extra.end());
    for (const QString& name : extra) out.push_back({name, members.value(name), loans.value(name)});
    // These rows no longer exist and cannot be counted as members, hence the 0.
    if (goneLoans > 0) out.push_back({gone, 0, goneLoans});
    return out;
}

// Plain digits without group separators in any locale, so 12345 stays "12345" in a CSV cell.
QString count(qint64 n) { return QString::number(n); }

} // namespace

// Translated at each call, so the label follows the translator installed at that moment.
QString deletedBooks() { return Texts::tr("（已删除的图书）"); }
QString unknownReaders() { return Texts::tr("（未知读者）"); }

// `today` is not checked, because compute() replaces an invalid one by the current date.
QString refusal(const Options& o)
{
    if (!o.from.isValid() || !o.to.isValid()) return Texts::tr("统计期间的起止日期不正确");
    // Equal dates pass: a period of a single day is allowed.
    if (o.from > o.to)
        return Texts::tr("统计期间的开始日期 %1 晚于结束日期 %2").arg(values::formatDate(o.from), values::formatDate(o.to));
    if (o.top < 1) return Texts::tr("排行的条数应至少为 1（现在是 %1）").arg(o.top);
    return {};
}

// An invalid `today` has year 0 and gives invalid dates, which refusal() then reports.
Options thisYear(const QDate& today)
{
    Options o;
    o.from = QDate(today.year(), 1, 1);
    o.to = today;
    o.today = today;
    return o;
}

// The order of the blocks matters: the category maps must be complete before the loans are
// counted, and the counters before the category tables and rankings are built from them.
Report compute(Connection& conn, const Options& options)
{
    if (const QString why = refusal(options); !why.isEmpty()) throw DbError(why);
    Report r;
    r.options = options;
    // Written into the report's own options, so the report carries the day its overdue count was
    // made for.
    if (!r.options.today.isValid()) r.options.today = QDate::currentDate();
    const QString from = values::formatDate(options.from), to = values::formatDate(options.to);
    // kLoans has the same date range in each of its two halves, hence the pair twice.
    const QVariantList period = {from, to, from, to};

    // Opened before the first query and held until the function returns, so the name lookups for
    // the rankings near the end see the same state as the counts.
    ReadSnapshot snapshot(conn);
    r.library = settings::value(conn, settings::kLibraryName);

    {
        // These four describe the library now, whatever the period. A loan due today is not yet
        // overdue: with today 2025-03-14, one due on 2025-03-13 counts and one due on 2025-03-14
        // does not.
        Statement st(conn,
                     u"select (select count(*) from 书籍信息), (select count(*) from 借阅信息), "
                     "(select count(*) from 借阅信息 where 应还日期 < ?), (select count(*) from 读者信息)"_data,
                     {values::formatDate(r.options.today)});
        if (st.step()) {
            r.books = st.value(0).toLongLong();
            r.open = st.value(1).toLongLong();
            r.overdue = st.value(2).toLongLong();
            r.readers = st.value(3).toLongLong();
        }
    }

    // Every book's and reader's category now: a loan counts by them.
    QHash<QString, QString> bookCategory, readerCategory;
    QHash<QString, qint64> books, readers;
    QHash<QString, QSet<qint64>> titlesIn; // by category
    {
        QSet<qint64> all;
        // The left join keeps books without a title; they read as 0, count as copies and add no
        // title. A title with copies in two categories counts once in each but once in r.titles,
        // so the category column can add up to more than the total.
        Statement st(conn, u"select b.书籍编号, b.类别, coalesce(l.书目编号, 0) from 书籍信息 b "
                           "left join 书目复本 l on l.书籍编号 = b.书籍编号"_data);
        while (st.step()) {
            const QString cat = st.value(1).toString();
            bookCategory.insert(st.value(0).toString(), cat);
            ++books[cat];
            if (const qint64 title = st.value(2).toLongLong()) {
                titlesIn[cat].insert(title);
                all.insert(title);
            }
        }
        r.titles = all.size();
        Statement rs(conn, u"select 读者编号, 读者类别 from 读者信息"_data);
        while (rs.step()) {
            const QString cat = rs.value(1).toString();
            readerCategory.insert(rs.value(0).toString(), cat);
            ++readers[cat];
        }
    }

    // The loans of the period in one pass (each one a row of the history
    // or of the open loans, read through the index on 借书日期); every
    // table of loans is counted from it.
    QHash<QString, qint64> byDay, byBook, byReader, bookLoans, readerLoans;
    qint64 goneBooks = 0, goneReaders = 0;
    {
        // Each loan adds one to r.loans, one to a book category or goneBooks, and one to a reader
        // category or goneReaders. The loan columns of both category tables therefore add up to
        // r.loans; keep that when adding a case.
        Statement st(conn, u"select 读者编号, 书籍编号, 借书日期 from "_data + kLoans, period);
        while (st.step()) {
            const QString reader = st.value(0).toString(), book = st.value(1).toString();
            ++r.loans;
            ++byDay[st.value(2).toString()];
            ++byBook[book];
            const auto b = bookCategory.constFind(book);
            if (b == bookCategory.cend()) ++goneBooks;
            else ++bookLoans[*b];
            // A blanked number (anonymised) or a reader that is gone has no category.
            const auto c = reader.isEmpty() ? readerCategory.cend() : readerCategory.constFind(reader);
            if (c == readerCategory.cend()) ++goneReaders;
            else ++readerLoans[*c];
            // Blanked numbers are left out, otherwise all anonymised loans would appear as one
            // very busy reader in the ranking and in r.borrowers.
            if (!reader.isEmpty()) ++byReader[reader];
        }
    }
    // Distinct numbers, including those of readers since deleted whose loans still carry them.
    r.borrowers = byReader.size();

    // Every month of the period, then the loans and returns by day folded
    // into them (grouping by day needs no date function of either engine).
    QMap<QString, Month> months;
    // Stepping from the first of the month reaches every month. For 2025-01-31 to 2025-03-01 the
    // steps are 1 January, 1 February and 1 March; starting on the 31st would go to 28 February
    // and 28 March, past the end, and lose March.
    for (QDate m(options.from.year(), options.from.month(), 1); m <= options.to; m = m.addMonths(1)) {
        const QString key = values::formatDate(m).left(7);
        months.insert(key, {key, 0, 0, 0});
    }
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) months[monthOf(it.key())].loans += it.value();
    {
        // Selected by the day of return, so a loan made before the period can count here, and a
        // month may show more returns than loans.
        Statement st(conn,
                     u"select 归还日期, count(*), sum(case when %1 then 1 else 0 end) from 借阅历史 "
                     "where 归还日期 >= ? and 归还日期 <= ? group by 归还日期"_data.arg(history::lostCondition()),
                     {from, to});
        while (st.step()) {
            // count(*) includes the lost ones, so they are taken off: 5 rows with 2 lost make 3
            // returns and 2 losses.
            const qint64 lost = st.value(2).toLongLong(), n = st.value(1).toLongLong() - lost;
            Month& m = months[monthOf(st.value(0).toString())];
            m.returns += n;
            m.losses += lost;
            r.returns += n;
            r.losses += lost;
        }
    }
    // QMap runs in key order, which for YYYY-MM is the order of time. The name is set from the key
    // because an entry created by operator[] would have none.
    for (auto it = months.begin(); it != months.end(); ++it) {
        it->month = it.key();
        r.months.push_back(*it);
    }

    {
        std::vector<std::pair<QString, QString>> defined;
        Statement cats(conn, u"select 类别名称, 种类编号 from 图书类别"_data);
        while (cats.step()) defined.emplace_back(cats.value(0).toString(), cats.value(1).toString());
        r.bookCategories = categories(defined, books, bookLoans, goneBooks, deletedBooks());
        // Titles are filled in afterwards because categories() also serves readers, who have none.
        for (Category& c : r.bookCategories) c.titles = titlesIn.value(c.name).size();
    }
    {
        std::vector<std::pair<QString, QString>> defined;
        Statement cats(conn, u"select 种类名称 from 读者类别"_data);
        while (cats.step()) defined.emplace_back(cats.value(0).toString(), QString());
        r.readerCategories = categories(defined, readers, readerLoans, goneReaders, unknownReaders());
    }

    r.topBooks = topOf(byBook, options.top);
    // Names are looked up only for the rows kept, at most options.top of them, rather than for
    // every book lent.
    for (Ranked& b : r.topBooks) {
        b.name = nameOf(conn, u"书籍信息"_data, u"书名"_data, u"书籍编号"_data, b.no);
        // The books most lent are those readers queue for: said beside them.
        b.waiting = holds::waitingCountOfBook(conn, b.no);
    }
    r.topReaders = topOf(byReader, options.top);
    for (Ranked& p : r.topReaders) p.name = nameOf(conn, u"读者信息"_data, u"读者姓名"_data, u"读者编号"_data, p.no);

    {
        // The loan tests carry no dates: a single loan at any time, before or after the period,
        // takes a book off the list. Only the registration is bound to the period, so with an end
        // of 2025-06-30 a book registered on 2025-07-01 is not listed.
        Statement st(conn,
                     u"select 书籍编号, 书名, 类别, 登记日期 from 书籍信息 b where 登记日期 <= ? "
                     "and not exists (select 1 from 借阅历史 h where h.书籍编号 = b.书籍编号) "
                     "and not exists (select 1 from 借阅信息 o where o.书籍编号 = b.书籍编号)"_data,
                     {to});
        while (st.step())
            r.neverLent.push_back(
                {st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString()});
        // Longest on the shelf first; the dates compare as text.
        std::sort(r.neverLent.begin(), r.neverLent.end(), [](const Unlent& a, const Unlent& b) {
            return a.registered != b.registered ? a.registered < b.registered : a.no < b.no;
        });
    }
    return r;
}

// Each table needs one `numeric` entry per column and rows no longer than its header, because
// toCsv() and toText() index by column without a check.
std::vector<Table> tables(const Report& r)
{
    std::vector<Table> out;
    {
        Table t{Texts::tr("总览"), {Texts::tr("项目"), Texts::tr("数量")}, {}, {false, true}};
        const std::pair<QString, qint64> rows[] = {
            {Texts::tr("图书"), r.books},     {Texts::tr("借出中"), r.open},   {Texts::tr("逾期"), r.overdue},      {Texts::tr("读者"), r.readers},
            {Texts::tr("借阅次数"), r.loans}, {Texts::tr("归还次数"), r.returns}, {Texts::tr("遗失"), r.losses}, {Texts::tr("借阅读者"), r.borrowers},
            {Texts::tr("种数"), r.titles},   {Texts::tr("册数"), r.books}};
        for (const auto& [name, n] : rows) t.rows.push_back({name, count(n)});
        out.push_back(std::move(t));
    }
    {
        Table t{Texts::tr("每月借阅"), {Texts::tr("月份"), Texts::tr("借阅次数"), Texts::tr("归还次数"), Texts::tr("遗失")}, {}, {false, true, true, true}};
        for (const Month& m : r.months)
            t.rows.push_back({m.month, count(m.loans), count(m.returns), count(m.losses)});
        out.push_back(std::move(t));
    }
    {
        // Titles come before copies here, unlike the field order in Category; the cells below must
        // follow the header.
        Table t{Texts::tr("图书类别"), {Texts::tr("类别"), Texts::tr("种数"), Texts::tr("册数"), Texts::tr("借阅次数")}, {}, {false, true, true, true}};
        for (const Category& c : r.bookCategories)
            t.rows.push_back({c.name, count(c.titles), count(c.members), count(c.loans)});
        out.push_back(std::move(t));
    }
    {
        Table t{Texts::tr("读者类别"), {Texts::tr("读者类别"), Texts::tr("读者数"), Texts::tr("借阅次数")}, {}, {false, true, true}};
        for (const Category& c : r.readerCategories) t.rows.push_back({c.name, count(c.members), count(c.loans)});
        out.push_back(std::move(t));
    }
    {
        // The last column holds the text of waitingText() and not a bare number, so it is not
        // marked numeric.
        Table t{Texts::tr("借阅排行"), {Texts::tr("名次"), Texts::tr("书籍编号"), Texts::tr("书名"), Texts::tr("借阅次数"), Texts::tr("预约")}, {}, {true, false, false, true, false}};
        for (const Ranked& b : r.topBooks)
            t.rows.push_back({QString::number(b.rank), b.no, b.name, count(b.loans), holds::waitingText(b.waiting)});
        out.push_back(std::move(t));
    }
    {
        Table t{Texts::tr("读者排行"), {Texts::tr("名次"), Texts::tr("读者编号"), Texts::tr("读者姓名"), Texts::tr("借阅次数")}, {}, {true, false, false, true}};
        for (const Ranked& p : r.topReaders) t.rows.push_back({QString::number(p.rank), p.no, p.name, count(p.loans)});
        out.push_back(std::move(t));
    }
    {
        Table t{Texts::tr("从未借出"), {Texts::tr("书籍编号"), Texts::tr("书名"), Texts::tr("类别"), Texts::tr("登记日期")}, {}, {false, false, false, false}};
        for (const Unlent& u : r.neverLent) t.rows.push_back({u.no, u.title, u.category, u.registered});
        out.push_back(std::move(t));
    }
    return out;
}

// The header is the program's own text and goes out as it is; only cells of columns not marked
// numeric are guarded.
QByteArray toCsv(const Table& t)
{
    QByteArray out;
    csv::appendRecord(out, t.columns);
    for (const QStringList& row : t.rows) {
        QStringList f = row;
        for (int i = 0; i < f.size(); ++i)
            if (!t.numeric[size_t(i)]) f[i] = csv::guardFormula(f[i]);
        csv::appendRecord(out, f);
    }
    return out;
}

// Example: "书A" is 3 columns, and "e" followed by the combining accent U+0301 is 1.
int displayWidth(const QString& text)
{
    int w = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is joined into one character, since its range and category can only be
        // judged whole; the index then skips the second half so that it is not measured again.
        const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size()
                               ? QChar::surrogateToUcs4(text[i], text[i + 1])
                               : char32_t(text[i].unicode());
        if (c > 0xFFFF) ++i;
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
                          || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
                          || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        const bool zero = QChar::category(c) == QChar::Mark_NonSpacing || QChar::category(c) == QChar::Mark_Enclosing;
        // Wide is tested first, so a combining mark inside one of the wide ranges counts 2 and not
        // 0.
        w += wide ? 2 : zero ? 0 : 1;
    }
    return w;
}

// Each table takes two passes: all cells are escaped and measured first, then padded, because a
// column's width is known only after its last row.
QString toText(const Report& r)
{
    QString out;
    if (!r.library.isEmpty()) out += textrules::escaped(r.library) + u'\n';
    out += Texts::tr("统计期间：%1 至 %2\n").arg(values::formatDate(r.options.from), values::formatDate(r.options.to));
    for (const Table& t : tables(r)) {
        out += u'\n' + t.name + u'\n';
        std::vector<QStringList> lines{t.columns};
        for (const QStringList& row : t.rows) {
            QStringList shown;
            // Escaped before measuring, so that the widths are those of the text really shown.
            for (const QString& f : row) shown << textrules::escaped(f);
            lines.push_back(shown);
        }
        std::vector<int> widths(size_t(t.columns.size()), 0);
        for (const QStringList& l : lines)
            for (int c = 0; c < l.size(); ++c) widths[size_t(c)] = std::max(widths[size_t(c)], displayWidth(l[c]));
        for (const QStringList& l : lines) {
            QString line;
            for (int c = 0; c < l.size(); ++c) {
                // Never negative, as the width is the maximum over these same cells. Under the
                // header 书籍编号, 8 columns wide, a cell "B1" gets 6 spaces: after it in a text
                // column, before it in a numeric one.
                const QString pad(widths[size_t(c)] - displayWidth(l[c]), u' ');
                const bool last = c + 1 == l.size();
                if (c) line += u"  "_s;
                if (t.numeric[size_t(c)]) line += pad + l[c];
                else line += last ? l[c] : l[c] + pad;
            }
            // An empty last cell leaves no spaces at the end of the line.
            while (line.endsWith(u' ')) line.chop(1);
            out += line + u'\n';
        }
        if (t.rows.empty()) out += Texts::tr("（无）\n");
    }
    return out;
}

// The contents of all tables are built in memory and handed over in one call, so the whole set of
// targets is known before the first file is written. The table names are translated, so the file
// names follow the program's language.
QStringList writeCsvFolder(const Report& r, const QString& folder, bool force)
{
    std::vector<std::pair<QString, QByteArray>> files;
    for (const Table& t : tables(r)) files.emplace_back(t.name, toCsv(t));
    return exchange::writeCsvFolder(folder, files, force);
}

} // namespace statistics
