/*
 * Turns the database's books, titles and loans into a shelf list and a yearly collection report,
 * and hands out call numbers to new titles. shelfList and bureau each read under one ReadSnapshot,
 * so results of separate queries agree with each other. bureau gathers the figures into a Bureau,
 * tables lays them out as text, and both writeCsvFolder and writeWorkbook go through tables, so a
 * changed column reaches both. bureau takes the pupil categories from its options and does not
 * read the stored setting itself. takeCallNumber is the one step that depends on its caller, whose
 * transaction must stay open until the title is written.
 */
#include "collection.h"
#include "callnumber.h"
#include "connection.h"
#include "csv.h"
#include "dberror.h"
#include "exchange.h"
#include "outputfile.h"
#include "price.h"
#include "settings.h"
#include "values.h"
#include "workbook.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
// Gives the free functions below a tr() with the translation context "collection".
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(collection)
};
} // namespace

namespace collection {

// shelfCsv writes its fields in this order, so the two must change together.
QStringList shelfColumns() { return {u"书籍编号"_data, u"索书号"_data, u"书名"_data, u"状态"_data}; }

// Filters by category in SQL but by call number in code, because the shelf order exists only in
// callno's sort keys. The left joins keep copies that have no title; their call number reads as
// empty.
std::vector<ShelfRow> shelfList(Connection& db, const ShelfFilter& filter)
{
    ReadSnapshot snapshot(db);
    QString sql = u"select b.书籍编号, coalesce(t.索书号, ''), b.书名, b.类别, b.是否被借出, "
                  "case when w.书籍编号 is null then 0 else 1 end "
                  "from 书籍信息 b left join 书目复本 c on c.书籍编号 = b.书籍编号 "
                  "left join 书目 t on t.书目编号 = c.书目编号 left join 图书注销 w on w.书籍编号 = b.书籍编号"_data;
    QVariantList binds;
    if (!filter.category.isEmpty()) {
        sql += u" where b.类别 = ?"_data;
        binds << filter.category;
    }
    // A null key marks an open bound; the loop tests isNull, not emptiness.
    const QByteArray from = filter.from.isEmpty() ? QByteArray() : callno::sortKey(filter.from);
    const QByteArray to = filter.to.isEmpty() ? QByteArray() : callno::sortKey(filter.to);
    // Every row's key in one buffer, each row its place there: no key of its own to allocate.
    struct Keyed {
        // An offset, not a pointer: the buffer may move whenever a later key is appended.
        qsizetype at, size;
        ShelfRow row;
    };
    std::vector<Keyed> keyed;
    QByteArray keys;
    Statement st(db, sql, binds);
    // The engine's cells as they are, valid until the next step: a shelf
    // list reads every book.
    Cell c[6];
    const auto text = [](const Cell& cell) {
        return cell.kind == Cell::Kind::Text ? QString::fromUtf8(cell.text, cell.size)
               : cell.kind == Cell::Kind::Integer ? QString::number(cell.integer)
                                                  : QString();
    };
    const QString onShelf = Texts::tr("在架"), lent = Texts::tr("借出"), withdrawn = Texts::tr("已注销");
    while (st.step()) {
        st.cells(0, 6, c);
        ShelfRow r{text(c[0]), text(c[1]), text(c[2]), text(c[3]), {}};
        // The flag is accepted as a number or as the text "1". It is tested before the loan flag,
        // so a withdrawn copy still marked as lent shows as withdrawn.
        const bool gone = c[5].kind == Cell::Kind::Integer ? c[5].integer != 0 : text(c[5]) == u"1"_s;
        r.state = gone ? withdrawn
                  : QByteArrayView(c[4].text, c[4].kind == Cell::Kind::Text ? c[4].size : 0) == "是"_data ? lent
                                                                                                    : onShelf;
        // The key is written straight to the end of the buffer and judged there. The view made
        // from it holds only until the next append, so it is used at once and not stored.
        const qsizetype at = keys.size();
        callno::appendSortKey(r.callNumber, keys);
        const QByteArrayView key(keys.constData() + at, keys.size() - at);
        if (!from.isNull() && key < QByteArrayView(from)) {
            // Takes the rejected key off again, so the buffer holds the keys of kept rows only.
            keys.truncate(at);
            continue;
        }
        // "到 I247.5/12" takes its volumes too: every key that begins as its own.
        if (!to.isNull() && key > QByteArrayView(to) && !key.startsWith(to)) {
            keys.truncate(at);
            continue;
        }
        keyed.push_back({at, keys.size() - at, std::move(r)});
    }
    // Made once the buffer has stopped growing, so the views it returns stay valid throughout the
    // sort. Sorting moves the rows but not the keys; each row carries its offset along.
    const auto keyOf = [&keys](const Keyed& k) { return QByteArrayView(keys.constData() + k.at, k.size); };
    // Copies of one title share a call number, and std::sort keeps no order among equals, so the
    // book number settles ties and the list comes out the same each time.
    std::sort(keyed.begin(), keyed.end(), [&keyOf](const Keyed& a, const Keyed& b) {
        const QByteArrayView x = keyOf(a), y = keyOf(b);
        return x != y ? x < y : a.row.bookNo < b.row.bookNo;
    });
    std::vector<ShelfRow> out;
    out.reserve(keyed.size());
    for (Keyed& k : keyed) out.push_back(std::move(k.row));
    return out;
}

// Fields that come from the database pass through guardFormula; the state is one of the three
// fixed texts set by shelfList and goes out as it is.
QByteArray shelfCsv(const std::vector<ShelfRow>& rows)
{
    QByteArray out;
    csv::appendRecord(out, shelfColumns());
    for (const ShelfRow& r : rows)
        csv::appendRecord(out, {csv::guardFormula(r.bookNo), csv::guardFormula(r.callNumber), csv::guardFormula(r.title),
                                r.state});
    return out;
}

QString Bureau::perPupil() const
{
    if (pupils <= 0) return {};
    // Integer arithmetic; adding half the divisor rounds to the nearest hundredth. 2 copies for 3
    // pupils: (200 + 1) / 3 = 67, shown as "0.67". 1 copy for 20 pupils: (100 + 10) / 20 = 5,
    // which the padding below turns into "0.05".
    const qint64 hundredths = (copies * 100 + pupils / 2) / pupils;
    return u"%1.%2"_s.arg(hundredths / 100).arg(hundredths % 100, 2, 10, QChar(u'0'));
}

Bureau bureau(Connection& db, const BureauOptions& options, const QDate& today)
{
    ReadSnapshot snapshot(db);
    Bureau b;
    b.date = today;
    b.library = settings::value(db, settings::kLibraryName);
    b.options = options;
    // Resolved in the Bureau's own copy of the options, so the result also tells which year was
    // used. A report made in 2030 with 0 here takes 2020.
    if (b.options.publishedBefore <= 0) b.options.publishedBefore = today.year() - 10;
    const QStringList& pupilCategories = options.pupilCategories;
    b.pupilCategories = pupilCategories;
    // Per class code: its titles and the sums of its copies.
    struct Sums {
        // A set, since the query gives a row for each copy and a title must count once however
        // many copies it has.
        QSet<qint64> titles;
        qint64 copies = 0, cents = 0, unpriced = 0;
    };
    std::map<QString, Sums> byClass;
    std::map<int, Sums> byYear;
    QSet<qint64> allTitles;
    // Remembers each title's class, so its further copies need no second parsing. Copies without a
    // title share the entry -1.
    QHash<qint64, QString> classOfTitle;
    Statement st(db, u"select c.书目编号, coalesce(t.分类号, ''), coalesce(t.索书号, ''), coalesce(d.价格, ''), b.登记日期 "
                     "from 书籍信息 b left join 书目复本 c on c.书籍编号 = b.书籍编号 "
                     "left join 书目 t on t.书目编号 = c.书目编号 left join 复本详情 d on d.书籍编号 = b.书籍编号"_data);
    while (st.step()) {
        const qint64 title = st.value(0).isValid() && !st.value(0).isNull() ? st.value(0).toLongLong() : -1;
        auto it = classOfTitle.find(title);
        if (it == classOfTitle.end()) {
            QString code = callno::reportClass(st.value(1).toString());
            if (code.isEmpty()) code = callno::reportClass(st.value(2).toString());
            it = classOfTitle.insert(title, code);
        }
        const std::optional<qint64> cents = price::cents(st.value(3).toString());
        // Adds one copy to a class or a year. A copy without a title counts as a copy but not as a
        // title, and one whose price does not read goes to unpriced instead of adding 0 unnoticed.
        const auto add = [&](Sums& s) {
            if (title >= 0) s.titles.insert(title);
            ++s.copies;
            if (cents) s.cents += *cents;
            else ++s.unpriced;
        };
        // A second-level class of T counts in T as well.
        const QString code = *it;
        // A TP copy lands in both T and TP, so adding up the class rows would count it twice. The
        // totals are therefore kept apart, in b.copies, b.cents and allTitles.
        if (code.size() == 2) add(byClass[code.left(1)]);
        add(byClass[code]);
        const std::optional<QDate> registered = values::parseDate(st.value(4).toString());
        // Copies without a readable date go under year 0, which the map sorts first. A title whose
        // copies were registered in different years counts in each of them.
        add(byYear[registered ? registered->year() : 0]);
        if (title >= 0) allTitles.insert(title);
        ++b.copies;
        if (cents) b.cents += *cents;
    }
    b.titles = allTitles.size();
    // Appends a class's row and returns false when it has no copies. It uses find because
    // operator[] would create an empty entry.
    const auto row = [&](const QString& code, const QString& name) {
        const auto found = byClass.find(code);
        if (found == byClass.end()) return false;
        const Sums& s = found->second;
        b.classes.push_back({code, name, s.titles.size(), s.copies, s.cents, s.unpriced});
        return true;
    };
    for (const callno::ClassEntry& top : callno::topClasses()) {
        // Skipping an absent T loses no second-level class: each of their copies was added to T as
        // well.
        if (!row(top.code, top.name)) continue;
        if (top.code == u"T"_s)
            for (const callno::ClassEntry& second : callno::industrialClasses()) row(second.code, second.name);
    }
    if (byClass.count(QString())) {
        const Sums& s = byClass[QString()];
        b.classes.push_back({Texts::tr("未分类"), Texts::tr("未分类"), s.titles.size(), s.copies, s.cents, s.unpriced});
    }
    for (const auto& [year, s] : byYear) b.years.push_back({year, s.titles.size(), s.copies, s.cents});
    for (const QString& c : pupilCategories)
        b.pupils += db.scalar(u"select count(*) from 读者信息 where 读者类别 = ?"_data, {c}).toLongLong();
    {
        // Strictly more than the limit: with 3, a title needs 4 copies to be listed. Withdrawn
        // copies are counted here, as they are in the totals above; only the weeding list leaves
        // them out.
        Statement many(db, u"select t.书目编号, t.书名, t.索书号, count(*) from 书目 t join 书目复本 c on c.书目编号 = t.书目编号 "
                           "group by t.书目编号, t.书名, t.索书号 having count(*) > ? order by count(*) desc, t.书目编号"_data,
                       {b.options.copiesOver});
        while (many.step())
            b.manyCopies.push_back({many.value(0).toLongLong(), many.value(1).toString(), many.value(2).toString(),
                                    many.value(3).toLongLong()});
    }
    {
        // Never lent since the cut-off (history or an open loan), published before the year, not withdrawn.
        const QString cutoff = values::formatDate(today.addYears(-b.options.unlentYears));
        // Padded to four digits, because the query compares dates as text. With 2020 the bound is
        // "2020-01-01", so a book of 2019-12-31 is taken and one of 2020-01-01 is not. A null
        // publication date fails the comparison and leaves the book out.
        const QString before = u"%1-01-01"_s.arg(b.options.publishedBefore, 4, 10, QChar(u'0'));
        Statement old(db, u"select b.书籍编号, coalesce(t.索书号, ''), b.书名, b.出版日期, "
                          "(select max(h.借书日期) from 借阅历史 h where h.书籍编号 = b.书籍编号), "
                          "(select max(l.借书日期) from 借阅信息 l where l.书籍编号 = b.书籍编号) "
                          "from 书籍信息 b left join 书目复本 c on c.书籍编号 = b.书籍编号 "
                          "left join 书目 t on t.书目编号 = c.书目编号 "
                          "where b.出版日期 < ? and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号)"_data,
                      {before});
        std::vector<std::pair<QByteArray, WeedRow>> keyed;
        while (old.step()) {
            // A date the engine may hand back as a date: the same YYYY-MM-DD text either way.
            const auto day = [&](int c) {
                const QVariant v = old.value(c);
                return v.isNull() || !v.isValid() ? QString()
                       : v.typeId() == QMetaType::QDate ? values::formatDate(v.toDate()) : v.toString();
            };
            // YYYY-MM-DD text sorts as dates do, and an empty string sorts before every date, so
            // max gives the later loan, or the only one, or empty when the copy was never lent.
            const QString last = std::max(day(4), day(5));
            // A loan on the cut-off day itself still keeps the book off the list.
            if (!last.isEmpty() && last >= cutoff) continue;
            WeedRow w{old.value(0).toString(), old.value(1).toString(), old.value(2).toString(), day(3), last};
            // std::move is only a cast here; the row is emptied inside emplace_back, after sortKey
            // has read its call number.
            keyed.emplace_back(callno::sortKey(w.callNumber), std::move(w));
        }
        std::sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first < y.first : x.second.bookNo < y.second.bookNo;
        });
        for (auto& [key, w] : keyed) b.weeding.push_back(std::move(w));
    }
    return b;
}

namespace {
// A table with the columns that hold numbers.
statistics::Table table(const QString& name, const QStringList& header, std::initializer_list<int> numbers)
{
    // Starts with every column as text, then marks the given ones. The indexes count from 0 and
    // must lie within the header, since they are not checked.
    statistics::Table t{name, header, {}, std::vector<bool>(size_t(header.size()), false)};
    for (int c : numbers) t.numeric[size_t(c)] = true;
    return t;
}
} // namespace

// Every cell becomes text here, and the numeric flags tell a writer which columns to treat as
// numbers. The table names serve as CSV file names and as sheet names, so renaming one renames the
// output.
std::vector<statistics::Table> tables(const Bureau& b)
{
    std::vector<statistics::Table> out;
    statistics::Table classes = table(u"中图法分类"_data, {u"分类号"_data, Texts::tr("类名"), Texts::tr("种数"), Texts::tr("册数"), Texts::tr("金额"), Texts::tr("无价格册数")}, {2, 3, 4, 5});
    for (const ClassRow& c : b.classes)
        classes.rows.push_back({c.code == u"未分类"_data ? QString() : c.code, c.name, QString::number(c.titles),
                                QString::number(c.copies), price::yuan(c.cents), QString::number(c.unpriced)});
    // Taken from the report's own totals, not summed from the rows above, where T's copies appear
    // again under its second level.
    classes.rows.push_back({QString(), Texts::tr("合计"), QString::number(b.titles), QString::number(b.copies),
                            price::yuan(b.cents), QString()});
    out.push_back(std::move(classes));
    statistics::Table years = table(u"年度新增"_data, {Texts::tr("年份"), Texts::tr("种数"), Texts::tr("册数"), Texts::tr("金额")}, {0, 1, 2, 3});
    for (const YearRow& y : b.years)
        years.rows.push_back({y.year ? QString::number(y.year) : Texts::tr("无登记日期"), QString::number(y.titles),
                              QString::number(y.copies), price::yuan(y.cents)});
    out.push_back(std::move(years));
    statistics::Table perPupil = table(u"生均藏书"_data, {Texts::tr("藏书册数"), Texts::tr("学生人数"), Texts::tr("生均藏书"), Texts::tr("学生的读者类别")}, {0, 1, 2});
    perPupil.rows.push_back({QString::number(b.copies), QString::number(b.pupils), b.perPupil(), b.pupilCategories.join(u'、')});
    out.push_back(std::move(perPupil));
    statistics::Table many = table(u"复本"_data, {u"书目编号"_data, u"书名"_data, u"索书号"_data, Texts::tr("册数")}, {0, 3});
    for (const CopiesRow& c : b.manyCopies)
        many.rows.push_back({QString::number(c.title), c.name, c.callNumber, QString::number(c.copies)});
    out.push_back(std::move(many));
    statistics::Table weed = table(u"剔旧候选"_data, {u"书籍编号"_data, u"索书号"_data, u"书名"_data, u"出版日期"_data, Texts::tr("最后借出")}, {});
    for (const WeedRow& w : b.weeding) weed.rows.push_back({w.bookNo, w.callNumber, w.title, w.published, w.lastLent});
    out.push_back(std::move(weed));
    return out;
}

// Trims each name and drops blank ones, so an empty setting gives an empty list and not a list
// with one empty name.
QStringList pupilCategories(Connection& db)
{
    QStringList out;
    for (const QString& c : settings::value(db, kPupilCategories).split(u'、'))
        if (!values::trimSpaces(c).isEmpty()) out << values::trimSpaces(c);
    return out;
}

void setPupilCategories(Connection& db, const QStringList& categories)
{
    // The names are stored joined by this very mark, so one containing it would read back as two
    // categories. All are checked before anything is written.
    for (const QString& c : categories)
        if (c.contains(u'、')) throw DbError(Texts::tr("读者类别“%1”中有“、”，不能记作学生的读者类别").arg(c));
    db.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
            {kPupilCategories, categories.join(u'、')});
}

QStringList writeCsvFolder(const Bureau& b, const QString& folder, bool force)
{
    // All tables are built in memory first and handed over in one call, so that the check for
    // existing files can cover the whole set before writing.
    std::vector<std::pair<QString, QByteArray>> files;
    for (const statistics::Table& t : tables(b)) {
        QByteArray bytes;
        csv::appendRecord(bytes, t.columns);
        for (const QStringList& r : t.rows) {
            QStringList guarded;
            for (const QString& v : r) guarded << csv::guardFormula(v);
            csv::appendRecord(bytes, guarded);
        }
        files.emplace_back(t.name, std::move(bytes));
    }
    return exchange::writeCsvFolder(folder, files, force);
}

void writeWorkbook(const Bureau& b, const QString& file, bool force)
{
    std::vector<workbook::Sheet> sheets;
    const QString library = b.library.isEmpty() ? Texts::tr("图书管理系统") : b.library;
    for (const statistics::Table& t : tables(b)) {
        // The sheet wants column indexes where the table has flags: true, false, false, true for
        // 复本 becomes 0, 3.
        std::vector<int> numbers;
        for (size_t c = 0; c < t.numeric.size(); ++c)
            if (t.numeric[c]) numbers.push_back(int(c));
        sheets.push_back({t.name, Texts::tr("%1　%2　%3").arg(library, t.name, values::formatDate(b.date)), t.columns, t.rows, numbers});
    }
    workbook::write(file, sheets, force);
}

} // namespace collection

namespace collection {
namespace {
// One row for all classes, so desks taking numbers in different classes wait for each other too.
const QString kTakenCallNumber = u"编目：上次分配的索书号"_data;
} // namespace

// Only looks the number up and reserves nothing: two callers may be given the same one.
// takeCallNumber is the way to keep it.
QString nextCallNumber(Connection& db, const QString& classNumber)
{
    const QString cls = callno::classNumber(classNumber);
    // Refuses a call number that already has its 种次号, such as I247.5/12, as well as text with no
    // class in it.
    if (cls.isEmpty() || callno::parse(classNumber).seq >= 0)
        throw DbError(Texts::tr("“%1”不是中图法分类号（如 I247.5、TP312）").arg(classNumber));
    QList<QString> used;
    Statement st(db, u"select 索书号 from 书目 where 索书号 <> ''"_data);
    while (st.step()) used << st.value(0).toString();
    return u"%1/%2"_s.arg(cls).arg(callno::nextSeq(cls, used));
}

// The order matters: write the shared row, then look up the number, then record it. Looking first
// would let two desks see the same titles and arrive at one number. If the lookup throws, the row
// has already been overwritten, so the caller must roll back.
QString takeCallNumber(Connection& db, const QString& classNumber)
{
    // Without an open transaction the first write would commit at once, and nothing would hold
    // other desks back during the lookup.
    if (!db.inTransaction()) throw DbError(Texts::tr("内部错误：分配种次号须在保存书目的事务中"));
    // One row every taker writes first: on a server the second desk waits
    // here until the first has committed its title, then reads it; the file
    // lets one writer in at a time anyway. The row keeps the number last taken.
    const QString cls = callno::classNumber(classNumber);
    // The class is only a placeholder; the update below replaces it with the full number.
    db.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
            {kTakenCallNumber, cls});
    const QString next = nextCallNumber(db, classNumber);
    db.exec(u"update 系统设置 set 值 = ? where 名称 = ?"_data, {next, kTakenCallNumber});
    return next;
}

// True for "I247.5", false for "I247.5/12" or when a volume is given. Text that does not parse
// gives false too, so cataloguing::save leaves such a call number as it was entered.
bool wantsSeq(const QString& callNumber)
{
    const callno::CallNumber c = callno::parse(callNumber);
    return c.ok && c.seq < 0 && c.volume < 0;
}
} // namespace collection
