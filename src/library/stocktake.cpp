#include "stocktake.h"
#include "linelist.h"
#include "rights.h"
#include "lockorder.h"
#include "connection.h"
#include "csv.h"
#include "dberror.h"
#include "textrules.h"
#include "lending.h"
#include "withdrawals.h"
#include "callnumber.h"
#include "titles.h"

#include <algorithm>

#include <QHash>
#include <QSet>
#include <algorithm>
#include <limits>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(stocktake)
};
} // namespace

namespace stocktake {

namespace {
// Whether this stocktake has a scan of the book. The book number's index
// finds the few scans of one book; the stocktake number's would walk every
// scan of the stocktake, so "+ 0" keeps the planner off it.
const QString kScannedSql = u"select 1 from 盘点记录 where 书籍编号 = ? and 盘点编号 + 0 = ?"_data;

QString stamp(const QDateTime& t) { return t.toString(u"yyyy-MM-dd HH:mm:ss"_s); }

Open requireOpen(Connection& db)
{
    const std::optional<Open> o = current(db);
    if (!o) throw DbError(Texts::tr("没有正在进行的盘点：请先用 lendra-admin stocktake start 开始盘点"));
    return *o;
}

std::optional<Open> readOpen(Connection& db, const QString& lock)
{
    Statement st(db, u"select 盘点编号, 范围, 开始时间 from 盘点 where 结束时间 = ''"_data + lock);
    if (!st.step()) return std::nullopt;
    Open o{st.value(0).toLongLong(), st.value(2).toString(), {}};
    if (const QString scope = st.value(1).toString(); !scope.isEmpty()) o.categories = scope.split(u'\n');
    return o;
}

// The open stocktake, its row locked until the transaction ends: the desks
// that scan into it take turns on a server, so that two never both store
// the first scan of one book (a file's write transaction is one at a time).
// It must be the one the caller names.
Open named(const std::optional<Open>& o, qint64 no)
{
    if (!o) throw NotOpen(Texts::tr("盘点 %1 已经结束或被取消，现在没有正在进行的盘点").arg(no));
    if (o->no != no) throw NotOpen(Texts::tr("盘点 %1 已经结束或被取消，现在进行的是盘点 %2：什么也没有改").arg(no).arg(o->no));
    return *o;
}

Open lockOpen(Connection& db, qint64 no) { return named(readOpen(db, db.lockRows({})), no); }

// The last number given, kept apart from the table: a cancelled
// stocktake's row goes, and max + 1 would give its number again.
const QString kLastNumber = u"盘点：上次编号"_data;

// A finished stocktake's report, kept as it stood at the end: its counts
// (a short row, read for the list) and its rows as CSV.
QString keptCountsName(qint64 no) { return u"盘点 %1：计数"_data.arg(no); }
QString keptRowsName(qint64 no) { return u"盘点 %1：结果"_data.arg(no); }
const QStringList kKeptHeader{u"结果"_data, u"书籍编号"_data, u"书名"_data, u"类别"_data, u"索书号"_data};
const QString kExpected = u"应在架"_data, kScanned = u"已扫描"_data,
              kMissing = u"未找到"_data, kLent = u"借出中"_data, kMarked = u"注销为遗失"_data;

QString countsText(const Counts& c, int marked)
{
    return u"%1=%2;%3=%4;%5=%6;%7=%8;%9=%10"_s.arg(kExpected)
        .arg(c.expected)
        .arg(kScanned)
        .arg(c.scanned)
        .arg(kMissing)
        .arg(c.missing)
        .arg(kLent)
        .arg(c.lent)
        .arg(kMarked)
        .arg(marked);
}

// nullopt when any count is missing or no number (a row changed by hand).
std::optional<Counts> parseCounts(const QString& text, int* marked)
{
    QHash<QString, int> n;
    for (const QString& part : text.split(u';')) {
        const qsizetype eq = part.indexOf(u'=');
        bool ok = false;
        const int v = part.mid(eq + 1).toInt(&ok);
        if (eq < 0 || !ok || v < 0) return std::nullopt;
        n.insert(part.left(eq), v);
    }
    for (const QString& k : {kExpected, kScanned, kMissing, kLent, kMarked})
        if (!n.contains(k)) return std::nullopt;
    *marked = n[kMarked];
    return Counts{n[kExpected], n[kScanned], n[kMissing], n[kLent]};
}

void storeSetting(Connection& db, const QString& name, const QString& value)
{
    db.exec(u"insert into 系统设置 (名称, 值) values (?, ?) on conflict (名称) do update set 值 = excluded.值"_data,
            {name, value});
}

struct Book {
    QString title, category;
    bool lent = false;
};
} // namespace

std::optional<Open> current(Connection& db) { return readOpen(db, {}); }

void checkOpen(Connection& db, qint64 stocktakeNo) { named(current(db), stocktakeNo); }

QString scopeText(const Open& o) { return o.categories.isEmpty() ? Texts::tr("全部图书") : o.categories.join(Texts::tr("、")); }

QStringList categories(Connection& db)
{
    QStringList names;
    Statement st(db, u"select 类别名称 from 图书类别 order by 类别名称"_data);
    while (st.step()) names << st.value(0).toString();
    return names;
}

qint64 start(Connection& db, const QStringList& categories, const QDateTime& now)
{
    rights::require(db, rights::Action::StartStocktake);
    Transaction tx(db);
    // The counter's row, locked: two desks starting at once take turns, and
    // the second then sees the first one's stocktake open.
    db.exec(u"insert into 系统设置 (名称, 值) values (?, '0') on conflict (名称) do nothing"_data, {kLastNumber});
    const QString counter =
        db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data + db.lockRows({}), {kLastNumber}).toString();
    if (const std::optional<Open> o = current(db))
        throw DbError(Texts::tr("已有一次盘点（编号 %1）正在进行：先完成或取消它").arg(o->no));
    for (const QString& c : categories)
        if (!db.scalar(u"select 1 from 图书类别 where 类别名称 = ?"_data, {c}).isValid())
            throw DbError(Texts::tr("没有图书类别“%1”").arg(textrules::escaped(c)));
    // Above both: a counter damaged by hand, or older than the rows (a
    // library from before it), never gives a number in use.
    bool ok = false;
    const qint64 last = std::max<qint64>(counter.toLongLong(&ok), 0);
    const qint64 highest = db.scalar(u"select coalesce(max(盘点编号), 0) from 盘点"_data).toLongLong();
    const qint64 top = std::max(ok ? last : 0, highest);
    if (top >= std::numeric_limits<qint32>::max()) throw DbError(Texts::tr("盘点编号已用完"));
    const qint64 no = top + 1;
    db.exec(u"update 系统设置 set 值 = ? where 名称 = ?"_data, {QString::number(no), kLastNumber});
    db.exec(u"insert into 盘点 (盘点编号, 开始时间, 结束时间, 范围, 经办) values (?, ?, '', ?, ?)"_data,
            {no, stamp(now), categories.join(u'\n'), db.user()});
    tx.commit();
    return no;
}

Dump readDump(const QString& file, const std::function<void(qint64, qint64)>& progress)
{
    const QStringList lines = linelist::read(file, Texts::tr("扫描文件"), kMaxDumpBytes, progress);
    Dump d;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        if (const QString why = textrules::refusal(u"书籍编号"_data, line, textrules::kKeyLength); !why.isEmpty())
            d.skipped << Texts::tr("第 %1 行：%2").arg(i + 1).arg(why);
        else d.numbers << line;
    }
    return d;
}

namespace {
// What a scan needs to know of a book.
struct Shelved {
    QString title, category, withdrawn; // withdrawn: the reason, or empty
    bool lent = false;
};

Scan judge(const Open& o, const QString& no, const Shelved* b)
{
    Scan s{no, Seen::Counted, {}, {}};
    if (!b) {
        s.seen = Seen::Unknown;
        return s;
    }
    s.title = b->title;
    if (!b->withdrawn.isEmpty()) s.seen = Seen::Withdrawn, s.detail = b->withdrawn;
    else if (!o.categories.isEmpty() && !o.categories.contains(b->category)) s.seen = Seen::OutOfScope, s.detail = b->category;
    else if (b->lent) s.seen = Seen::Lent;
    return s;
}

const QString kInsertSql =
    u"insert into 盘点记录 (盘点编号, 书籍编号, 扫描时间, 经办) values (?, ?, ?, ?)"_data;
const QString kShelvedSql = u"select b.书籍编号, b.书名, b.类别, b.是否被借出, coalesce(w.注销原因, '') "
                                           "from 书籍信息 b left join 图书注销 w on w.书籍编号 = b.书籍编号"_data;

Shelved shelved(const Statement& st)
{
    return {st.value(1).toString(), st.value(2).toString(), st.value(4).toString(), st.value(3).toString() == u"是"_data};
}

// One number, looked up by its indexes.
Scan scanIn(Connection& db, const Open& o, const QString& no, const QDateTime& now)
{
    if (db.scalar(kScannedSql, {no, o.no}).isValid()) return {no, Seen::Repeat, {}, {}};
    db.exec(kInsertSql, {o.no, no, stamp(now), db.user()});
    Statement book(db, kShelvedSql + u" where b.书籍编号 = ?"_data, {no});
    if (!book.step()) return judge(o, no, nullptr);
    const Shelved b = shelved(book);
    return judge(o, no, &b);
}
} // namespace

QString Scan::what() const
{
    switch (seen) {
    case Seen::Counted: return {};
    case Seen::Unknown: return Texts::tr("编号不存在");
    case Seen::Lent: return Texts::tr("借出中");
    case Seen::Withdrawn: return Texts::tr("已注销（%1）").arg(detail);
    case Seen::OutOfScope: return Texts::tr("范围外（%1）").arg(detail);
    case Seen::Repeat: return Texts::tr("重复扫描，不重复计数");
    case Seen::Refused: return detail;
    }
    return {};
}

QString Scan::warning() const
{
    if (seen == Seen::Counted) return {};
    return seen == Seen::Refused ? detail : bookNo + Texts::tr("：") + what();
}

Scan scanOne(Connection& db, qint64 stocktakeNo, const QString& bookNo, const QDateTime& now)
{
    const QString no = bookNo.trimmed();
    if (const QString why = textrules::refusal(u"书籍编号"_data, no, textrules::kKeyLength); !why.isEmpty() || no.isEmpty())
        return {no, Seen::Refused, {}, no.isEmpty() ? Texts::tr("请输入图书编号") : why};
    Transaction tx(db);
    const Open o = lockOpen(db, stocktakeNo);
    Scan s = scanIn(db, o, no, now);
    tx.commit();
    return s;
}

ScanReport scan(Connection& db, qint64 stocktakeNo, const QStringList& numbers, const QDateTime& now)
{
    Transaction tx(db);
    const Open o = lockOpen(db, stocktakeNo);
    ScanReport r;
    const auto note = [&r](const Scan& s) {
        if (s.seen != Seen::Repeat) ++r.stored;
        if (s.seen != Seen::Counted) r.warnings << s.warning();
    };
    // A dump of a good part of the collection reads the books and this
    // stocktake's scans once, in order, rather than looking each number up.
    const qint64 books = db.scalar(u"select count(*) from 书籍信息"_data).toLongLong();
    if (qint64(numbers.size()) * 4 < books) {
        for (const QString& no : numbers) note(scanIn(db, o, no, now));
        tx.commit();
        return r;
    }
    // Kept small: the number as UTF-8 and one shared text per category; a
    // withdrawn book's reason beside it. Titles are not needed for a dump.
    struct Known {
        QString category, withdrawn;
        bool lent = false;
    };
    QHash<QByteArray, Known> shelf;
    shelf.reserve(books);
    {
        QHash<QByteArray, QString> categories;
        Statement st(db, u"select b.书籍编号, b.类别, b.是否被借出, coalesce(w.注销原因, '') from 书籍信息 b "
                         "left join 图书注销 w on w.书籍编号 = b.书籍编号"_data);
        Cell c[4];
        // Views of the engine's cells, valid until the next step; a key kept is copied.
        const auto text = [](const Cell& cell) { return QByteArray::fromRawData(cell.text ? cell.text : "", cell.size); };
        const auto copy = [](const Cell& cell) { return QByteArray(cell.text ? cell.text : "", cell.size); };
        while (st.step()) {
            st.cells(0, 4, c);
            const QByteArray cat = text(c[1]);
            auto it = categories.constFind(cat);
            if (it == categories.constEnd()) it = categories.insert(copy(c[1]), QString::fromUtf8(cat));
            Known k{*it, {}, text(c[2]) == "是"_data};
            if (c[3].size > 0) k.withdrawn = QString::fromUtf8(text(c[3]));
            shelf.insert(copy(c[0]), k);
        }
    }
    QSet<QString> seen;
    {
        Statement st(db, u"select 书籍编号 from 盘点记录 where 盘点编号 = ?"_data, {o.no});
        while (st.step()) seen.insert(st.value(0).toString());
    }
    // The rows go in a hundred a statement, in the dump's order.
    constexpr int kBatch = 100;
    const QString at = stamp(now), by = db.user();
    QVariantList batch;
    const auto flush = [&] {
        if (batch.isEmpty()) return;
        const qsizetype rows = batch.size() / 4;
        db.exec(u"insert into 盘点记录 (盘点编号, 书籍编号, 扫描时间, 经办) values (?, ?, ?, ?)"_data +
                    u", (?, ?, ?, ?)"_s.repeated(rows - 1),
                batch);
        batch.clear();
    };
    for (const QString& no : numbers) {
        if (seen.contains(no)) {
            note({no, Seen::Repeat, {}, {}});
            continue;
        }
        batch << o.no << no << at << by;
        if (batch.size() == 4 * kBatch) flush();
        seen.insert(no);
        const auto it = shelf.constFind(no.toUtf8());
        if (it == shelf.constEnd()) {
            note(judge(o, no, nullptr));
        } else {
            const Shelved b{{}, it->category, it->withdrawn, it->lent};
            note(judge(o, no, &b));
        }
    }
    flush();
    tx.commit();
    return r;
}

Counts counts(Connection& db)
{
    ReadSnapshot snap(db);
    const Open o = requireOpen(db);
    QString scope;
    QVariantList binds{o.no};
    if (!o.categories.isEmpty()) {
        scope = u" and b.类别 in (?"_data + u", ?"_s.repeated(int(o.categories.size()) - 1) + u")"_s;
        for (const QString& c : o.categories) binds << c;
    }
    Statement st(db,
                 u"select count(*), coalesce(sum(case when exists (select 1 from 盘点记录 r where r.书籍编号 = b.书籍编号 "
                 "and r.盘点编号 + 0 = ?) then 1 else 0 end), 0) from 书籍信息 b where b.是否被借出 <> '是' "
                 "and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号)"_data + scope,
                 binds);
    Counts c;
    if (st.step()) c.expected = st.value(0).toInt(), c.scanned = st.value(1).toInt();
    c.missing = c.expected - c.scanned;
    // The lent books are few beside the collection: each is looked up in the scans.
    Statement lent(db,
                   u"select count(*) from 书籍信息 b where b.是否被借出 = '是' and exists (select 1 from 盘点记录 r "
                   "where r.书籍编号 = b.书籍编号 and r.盘点编号 + 0 = ?) "
                   "and not exists (select 1 from 图书注销 w where w.书籍编号 = b.书籍编号)"_data + scope,
                   binds);
    if (lent.step()) c.lent = lent.value(0).toInt();
    return c;
}

namespace {
// The report of `o` from the books as they are, in the caller's
// transaction. The books in `lostHere` count as not withdrawn: the finish
// that withdrew them a moment ago reports them as it found them, 未找到.
std::vector<Row> reportOf(Connection& db, const Open& o, Counts* counts, const QSet<QString>& lostHere = {})
{
    QHash<QString, Book> books;
    QStringList order;
    {
        Statement st(db, u"select 书籍编号, 书名, 类别, 是否被借出 from 书籍信息 order by 书籍编号"_data);
        while (st.step()) {
            order << st.value(0).toString();
            books.insert(order.last(), {st.value(1).toString(), st.value(2).toString(), st.value(3).toString() == u"是"_data});
        }
    }
    QSet<QString> withdrawn;
    {
        Statement st(db, u"select 书籍编号 from 图书注销"_data);
        while (st.step()) withdrawn.insert(st.value(0).toString());
        for (const QString& no : lostHere) withdrawn.remove(no);
    }
    QStringList scanned;
    {
        Statement st(db, u"select 书籍编号 from 盘点记录 where 盘点编号 = ? order by 扫描时间"_data, {o.no});
        while (st.step()) scanned << st.value(0).toString();
    }
    const QSet<QString> seen(scanned.begin(), scanned.end());
    const auto inScope = [&](const Book& b) { return o.categories.isEmpty() || o.categories.contains(b.category); };
    std::vector<Row> rows;
    Counts c;
    for (const QString& no : order) {
        const Book& b = books[no];
        if (!inScope(b) || b.lent || withdrawn.contains(no)) continue;
        ++c.expected;
        if (seen.contains(no)) ++c.scanned;
        else rows.push_back({u"未找到"_data, no, b.title, b.category, QString()});
    }
    QSet<QString> said;
    for (const QString& no : scanned) {
        if (said.contains(no)) continue;
        said.insert(no);
        const auto it = books.constFind(no);
        if (it == books.constEnd()) rows.push_back({Texts::tr("编号不存在"), no, {}, {}, {}});
        else if (withdrawn.contains(no)) rows.push_back({u"已注销"_data, no, it->title, it->category, QString()});
        else if (!inScope(*it)) rows.push_back({u"范围外"_data, no, it->title, it->category, QString()});
        else if (it->lent) rows.push_back({u"借出中"_data, no, it->title, it->category, QString()}), ++c.lent;
    }
    c.missing = c.expected - c.scanned;
    if (counts) *counts = c;
    return rows;
}

void shelfOrder(Connection& db, std::vector<Row>& rows)
{
    // Each row's 索书号, where its title has one.
    QHash<QString, QString> callNumbers;
    if (titles::available(db)) {
        Statement st(db, u"select l.书籍编号, t.索书号 from 书目复本 l join 书目 t on t.书目编号 = l.书目编号 "
                         "where t.索书号 <> ''"_data);
        while (st.step()) callNumbers.insert(st.value(0).toString(), st.value(1).toString());
    }
    for (Row& r : rows) r.callNumber = callNumbers.value(r.bookNo);
    // 未找到 (the rows up to the first of another result) along the shelves.
    const auto end = std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.result != u"未找到"_data; });
    std::vector<Row> rest(std::make_move_iterator(end), std::make_move_iterator(rows.end()));
    rows.erase(end, rows.end());
    {
        // Shelf order; books without a 索书号 after them, by number (as read).
        std::vector<std::pair<QByteArray, size_t>> keys;
        keys.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys.push_back({rows[i].callNumber.isEmpty() ? QByteArray() : callno::sortKey(rows[i].callNumber), i});
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            if (a.first.isEmpty() != b.first.isEmpty()) return b.first.isEmpty();
            return a.first < b.first;
        });
        std::vector<Row> shelved;
        shelved.reserve(rows.size());
        for (const auto& k : keys) shelved.push_back(std::move(rows[k.second]));
        rows = std::move(shelved);
    }
    for (Row& r : rest) rows.push_back(std::move(r));
}
} // namespace

std::vector<Row> report(Connection& db, Counts* counts)
{
    ReadSnapshot snap(db);
    return reportOf(db, requireOpen(db), counts);
}

void inShelfOrder(Connection& db, std::vector<Row>& rows)
{
    ReadSnapshot snap(db);
    shelfOrder(db, rows);
}

QByteArray toCsv(const std::vector<Row>& rows)
{
    QByteArray out;
    csv::appendRecord(out, {Texts::tr("结果"), u"书籍编号"_data, u"书名"_data, u"类别"_data});
    for (const Row& r : rows)
        csv::appendRecord(out, {r.result, csv::guardFormula(r.bookNo), csv::guardFormula(r.title),
                                csv::guardFormula(r.category)});
    return out;
}

int finish(Connection& db, qint64 stocktakeNo, bool markMissing, const QDateTime& now)
{
    rights::require(db, rights::Action::FinishStocktake);
    if (markMissing) rights::require(db, rights::Action::Withdraw);
    int marked = 0;
    std::vector<Row> missing;
    if (markMissing)
        for (const Row& r : report(db))
            if (r.result == u"未找到"_data) missing.push_back(r);
    Transaction tx(db);
    lockorder::Locks locks;
    const Open seen = named(current(db), stocktakeNo);
    // The books first, the stocktake last, in the order every transaction
    // locks its rows (lockorder.h).
    QStringList withdrawn;
    for (const Row& r : missing) {
        // Scanned at another desk, lent or withdrawn since the report was read: no longer missing.
        if (db.scalar(kScannedSql, {r.bookNo, seen.no}).isValid() ||
            !withdrawals::reasonOf(db, r.bookNo).isEmpty() || lending::loanOfBook(db, r.bookNo))
            continue;
        withdrawals::withdrawIn(db, r.bookNo, withdrawals::kLost, Texts::tr("盘点 %1 未找到").arg(seen.no), now.date(), &locks);
        withdrawn << r.bookNo;
    }
    // Locked: no desk scans into it while it ends.
    locks.take(lockorder::Row::Stocktake);
    const Open o = lockOpen(db, stocktakeNo);
    QSet<QString> lost;
    for (const QString& no : withdrawn) {
        // Scanned at another desk after the look above: found after all.
        if (db.scalar(kScannedSql, {no, o.no}).isValid())
            db.exec(u"delete from 图书注销 where 书籍编号 = ?"_data, {no});
        else
            ++marked, lost.insert(no);
    }
    db.exec(u"update 盘点 set 结束时间 = ? where 盘点编号 = ?"_data, {stamp(now), o.no});
    // The report as it stands now that no desk can scan into it, kept
    // with the finish so that it can be printed again as it was.
    Counts c;
    std::vector<Row> rows = reportOf(db, o, &c, lost);
    shelfOrder(db, rows);
    QByteArray kept;
    csv::appendRecord(kept, kKeptHeader);
    for (const Row& r : rows) csv::appendRecord(kept, {r.result, r.bookNo, r.title, r.category, r.callNumber});
    storeSetting(db, keptCountsName(o.no), countsText(c, marked));
    storeSetting(db, keptRowsName(o.no), QString::fromUtf8(kept));
    tx.commit();
    return marked;
}

void cancel(Connection& db, qint64 stocktakeNo)
{
    rights::require(db, rights::Action::CancelStocktake);
    Transaction tx(db);
    const Open o = lockOpen(db, stocktakeNo);
    db.exec(u"delete from 盘点记录 where 盘点编号 = ?"_data, {o.no});
    db.exec(u"delete from 盘点 where 盘点编号 = ?"_data, {o.no});
    tx.commit();
}

namespace {
Finished finishedRow(const Statement& st)
{
    Finished f;
    f.stocktake.no = st.value(0).toLongLong();
    if (const QString scope = st.value(1).toString(); !scope.isEmpty()) f.stocktake.categories = scope.split(u'\n');
    f.stocktake.started = st.value(2).toString();
    f.finished = st.value(3).toString();
    return f;
}

void readCounts(Connection& db, Finished& f)
{
    const QVariant v = db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {keptCountsName(f.stocktake.no)});
    if (v.isValid()) f.counts = parseCounts(v.toString(), &f.markedLost);
}
} // namespace

std::vector<Finished> finishedOnes(Connection& db)
{
    ReadSnapshot snap(db);
    std::vector<Finished> out;
    {
        Statement st(db, u"select 盘点编号, 范围, 开始时间, 结束时间 from 盘点 where 结束时间 <> '' order by 盘点编号 desc"_data);
        while (st.step()) out.push_back(finishedRow(st));
    }
    for (Finished& f : out) readCounts(db, f);
    return out;
}

Kept kept(Connection& db, qint64 stocktakeNo)
{
    ReadSnapshot snap(db);
    Kept k;
    {
        Statement st(db, u"select 盘点编号, 范围, 开始时间, 结束时间 from 盘点 where 盘点编号 = ?"_data, {stocktakeNo});
        if (!st.step()) throw DbError(Texts::tr("没有编号为 %1 的盘点").arg(stocktakeNo));
        k.info = finishedRow(st);
    }
    if (k.info.finished.isEmpty()) throw DbError(Texts::tr("盘点 %1 还在进行中，没有结束").arg(stocktakeNo));
    const QVariant counts = db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {keptCountsName(stocktakeNo)});
    const QVariant rows = db.scalar(u"select 值 from 系统设置 where 名称 = ?"_data, {keptRowsName(stocktakeNo)});
    if (!counts.isValid() || !rows.isValid())
        throw DbError(Texts::tr("盘点 %1 结束时本程序还不保存盘点结果，它的结果不能再打印").arg(stocktakeNo));
    const QString damaged = Texts::tr("盘点 %1 保存的结果已损坏，不能再打印").arg(stocktakeNo);
    k.info.counts = parseCounts(counts.toString(), &k.info.markedLost);
    if (!k.info.counts) throw DbError(damaged);
    std::vector<csv::Record> records;
    try {
        records = csv::parse(rows.toString());
    } catch (const DbError&) {
        throw DbError(damaged);
    }
    if (records.empty() || records.front().fields != kKeptHeader) throw DbError(damaged);
    for (size_t i = 1; i < records.size(); ++i) {
        const QStringList& f = records[i].fields;
        if (f.size() != kKeptHeader.size()) throw DbError(damaged);
        k.rows.push_back({f[0], f[1], f[2], f[3], f[4]});
    }
    return k;
}

void orderEach(std::vector<Row>& rows, bool shelf)
{
    std::vector<QByteArray> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(shelf && !r.callNumber.isEmpty() ? callno::sortKey(r.callNumber) : QByteArray());
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (size_t first = 0; first < rows.size();) {
        size_t end = first;
        while (end < rows.size() && rows[end].result == rows[first].result) ++end;
        std::stable_sort(order.begin() + qsizetype(first), order.begin() + qsizetype(end), [&](size_t a, size_t b) {
            if (keys[a].isEmpty() != keys[b].isEmpty()) return keys[b].isEmpty();
            if (keys[a] != keys[b]) return keys[a] < keys[b];
            return rows[a].bookNo < rows[b].bookNo;
        });
        first = end;
    }
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace stocktake
