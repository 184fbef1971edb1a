/*
 * Writes books to 书籍信息 and keeps their search terms, title links and copy details in step with the
 * rows. The single-book functions join the caller's transaction when one is running and otherwise
 * open their own, which rolls back unless its commit is reached. Adding, changing and removing
 * leave out the title steps where titles::available is false. Batch does the work of add for many
 * books, gathering values in memory, so its last books are stored only once flush has run. repair
 * goes the other way and rebuilds what was derived from the stored books.
 */
#include "books.h"
#include "connection.h"
#include "schema.h"
#include "searchterms.h"
#include "titles.h"

#include <optional>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(books)
};
} // namespace

namespace books {

namespace {
const QString kColumns = u"书籍编号, 书名, 类别, 作者, 出版社, 出版日期, 登记日期, 是否被借出"_data;
// With the eight columns of 书籍信息, a full statement binds 64 × 8 = 512 values.
constexpr qint64 kPerStatement = 64; // books of one insert

// The title a new copy joins when none is given.
titles::Title fieldsOf(const QVariantList& row, const Extra& extra)
{
    titles::Title t;
    t.title = row.value(1).toString();
    t.author = row.value(3).toString();
    t.publisher = row.value(4).toString();
    // Without a year from the source, the first four characters of 出版日期 serve: "2019-05-01" gives
    // "2019", and an empty date gives an empty year.
    t.year = extra.year.isEmpty() ? row.value(5).toString().left(4) : extra.year;
    t.isbn = extra.details.isbn;
    t.callNumber = extra.details.callNumber;
    t.classNumber = extra.classNumber;
    t.pages = extra.details.pages;
    return t;
}

// A title id handed in by the caller is checked before a copy is linked to it; the throw leaves
// the transaction uncommitted.
void requireTitle(Connection& conn, qint64 id)
{
    if (!titles::load(conn, id)) throw DbError(Texts::tr("书目 %1 不存在，没有添加这本书。").arg(id));
}

// A copy gets a row in 复本详情 only when it has a price or a note; no row means both are empty.
bool hasCopyDetails(const Extra& e) { return !e.details.price.isEmpty() || !e.details.note.isEmpty(); }

bool names(const QStringList& columns, std::initializer_list<QString> any)
{
    for (const QString& c : any)
        if (columns.contains(c)) return true;
    return false;
}
} // namespace

// The row goes in first, because the terms and the link are then made for its number. A title
// named in extra wins over the one titles::resolve would give. Returns 0 when the schema has no
// titles.
qint64 add(Connection& conn, const QVariantList& row, const Extra& extra)
{
    std::optional<Transaction> tx;
    // Opened only when the caller has no transaction. An exception further down destroys tx
    // uncommitted, which rolls back the row together with its terms and links.
    if (!conn.inTransaction()) tx.emplace(conn);
    const QString no = row.value(0).toString();
    conn.exec(u"insert into 书籍信息 ("_data + kColumns + u") values (?, ?, ?, ?, ?, ?, ?, ?)"_s, row);
    searchterms::add(conn, no);
    qint64 title = 0;
    if (titles::available(conn)) {
        if (extra.title) requireTitle(conn, extra.title);
        title = extra.title ? extra.title : titles::resolve(conn, fieldsOf(row, extra));
        titles::linkCopy(conn, no, title);
        if (hasCopyDetails(extra))
            conn.exec(u"insert into 复本详情 (书籍编号, 价格, 备注) values (?, ?, ?)"_data,
                      {no, extra.details.price, extra.details.note});
    }
    if (tx) tx->commit();
    return title;
}

void setDetails(Connection& conn, const QString& bookNo, const bookdetails::Details& d)
{
    std::optional<Transaction> tx;
    if (!conn.inTransaction()) tx.emplace(conn);
    const qint64 id = titles::titleOf(conn, bookNo);
    // The stored title is loaded whole and only three of its fields are replaced, so that saving
    // it keeps its name, author, publisher and the rest.
    std::optional<titles::Title> t = id ? titles::load(conn, id) : std::nullopt;
    if (!t) throw DbError(Texts::tr("图书“%1”不存在或没有书目。").arg(bookNo));
    t->isbn = d.isbn;
    t->callNumber = d.callNumber;
    t->pages = d.pages;
    titles::save(conn, *t);
    // Delete and insert together act as a replace: a copy whose price and note are both now empty
    // ends up with no row at all.
    conn.exec(u"delete from 复本详情 where 书籍编号 = ?"_data, {bookNo});
    if (!d.price.isEmpty() || !d.note.isEmpty())
        conn.exec(u"insert into 复本详情 (书籍编号, 价格, 备注) values (?, ?, ?)"_data, {bookNo, d.price, d.note});
    if (tx) tx->commit();
}

qint64 insert(Connection& conn, const QStringList& columns, const QVariantList& values)
{
    std::optional<Transaction> tx;
    if (!conn.inTransaction()) tx.emplace(conn);
    QString sql;
    if (columns.isEmpty()) {
        // With no columns named there is no list to build, so the row consists of the table's
        // defaults.
        sql = u"insert into 书籍信息 default values"_data;
    } else {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i) marks << u"?"_s;
        sql = u"insert into 书籍信息 ("_data + columns.join(u", "_s) + u") values ("_s + marks.join(u", "_s) + u")"_s;
    }
    const qint64 id = conn.insert(u"书籍信息"_data, sql, values);
    // The number is read back through the new row's identity, since columns need not name 书籍编号;
    // terms and title are then filed under what was really stored.
    const QString no =
        conn.scalar(u"select 书籍编号 from 书籍信息 where "_data + schema::identityColumn(u"书籍信息"_data) + u" = ?"_s, {id})
            .toString();
    searchterms::add(conn, no);
    // A book without a title yet: the rule finds it one, or makes one.
    if (titles::available(conn)) titles::copyRenamed(conn, no);
    if (tx) tx->commit();
    return id;
}

int update(Connection& conn, const QString& storedNo, const QStringList& columns, const QVariantList& values,
           const QString& where, const QVariantList& whereBinds)
{
    if (columns.isEmpty()) return 0;
    std::optional<Transaction> tx;
    if (!conn.inTransaction()) tx.emplace(conn);
    const qsizetype numberAt = columns.indexOf(u"书籍编号"_data);
    // When the update does not touch 书籍编号, the old and new numbers are the same and the later
    // steps work on storedNo.
    const QString newNo = numberAt >= 0 ? values.value(numberAt).toString() : storedNo;
    // The search terms come from 书籍编号, 书名 and 作者: those of the row as
    // stored go first, those of the row as written follow.
    const bool terms = names(columns, {u"书籍编号"_data, u"书名"_data, u"作者"_data});
    if (terms) searchterms::forget(conn, storedNo);
    QStringList sets;
    for (const QString& n : columns) sets << n + u" = ?"_s;
    // The binds follow the order of the question marks: first the values of the set list, then
    // those of the where clause.
    const int changed = conn.exec(u"update 书籍信息 set "_data + sets.join(u", "_s) + u" where "_s + where, values + whereBinds);
    if (changed == 0) return 0; // the caller's transaction, rolled back, takes the forgotten terms back
    if (terms) searchterms::add(conn, newNo);
    if (titles::available(conn)) {
        // The link moves to the new number first, because copyRenamed then looks the book up under
        // newNo.
        titles::copyRenumbered(conn, storedNo, newNo);
        if (names(columns, {u"书名"_data, u"作者"_data, u"出版社"_data})) titles::copyRenamed(conn, newNo);
    }
    if (tx) tx->commit();
    return changed;
}

int remove(Connection& conn, const QString& storedNo, const QString& where, const QVariantList& whereBinds)
{
    std::optional<Transaction> tx;
    if (!conn.inTransaction()) tx.emplace(conn);
    searchterms::forget(conn, storedNo);
    const int changed = conn.exec(u"delete from 书籍信息 where "_data + where, whereBinds);
    // No row matched, so the terms forgotten above must come back: a transaction opened here rolls
    // back on return, while a caller with its own has to roll back itself.
    if (changed == 0) return 0;
    if (titles::available(conn)) titles::copyRemoved(conn, storedNo);
    if (tx) tx->commit();
    return changed;
}

Batch::Batch(Connection& conn, size_t termsEvery) : conn_(conn), terms_(conn), termsEvery_(termsEvery) {}

// Gathers one book. Its title is the one named in extra, else that of the book just before when
// both share a group, else one found or created by key. Groups count only for neighbours: a group
// met again after another goes through the key. The default group of -1 never matches.
void Batch::add(const QVariantList& row, const Extra& extra, qint64 group)
{
    const QString no = row.value(0).toString();
    rows_ += row;
    ++pending_;
    terms_.add(no, row.value(1).toString(), row.value(3).toString());
    ++termsHeld_;
    if (titles::available(conn_)) {
        qint64 title = extra.title;
        if (title) {
            requireTitle(conn_, title);
        } else if (group >= 0 && group == lastGroup_) {
            title = groupTitle_;
        } else {
            const titles::Title fields = fieldsOf(row, extra);
            const QString k = titles::key(fields.isbn, fields.title, fields.author, fields.publisher);
            auto it = titleOfKey_.constFind(k);
            if (it != titleOfKey_.cend()) {
                title = *it;
            } else {
                title = titles::findOne(conn_, k);
                if (title == 0) title = titles::create(conn_, fields);
                // Remembered at once, so later books with the same key in this batch join this
                // title without another query.
                titleOfKey_.insert(k, title);
            }
        }
        // Set for a title named in extra as well, so the following books of that group join it
        // too.
        lastGroup_ = group;
        groupTitle_ = title;
        links_ << no << title;
        if (hasCopyDetails(extra)) copies_ << no << extra.details.price << extra.details.note;
    }
    if (pending_ >= kPerStatement) writeRows();
    // With the default of 1000, rows are written at 64, 128 and so on up to 960; book 1000 then
    // makes flush write the remaining 40 rows and all the gathered terms.
    if (termsEvery_ && termsHeld_ >= termsEvery_) flush();
}

void Batch::writeRows()
{
    // Turns a flat list of values into one insert of several rows: 128 values at 2 columns give 64
    // groups of "(?, ?)". An empty list sends nothing, so the title tables are not touched when no
    // links or details were gathered.
    auto insertRows = [this](const QString& head, int columns, const QVariantList& values) {
        const qsizetype rows = values.size() / columns;
        if (rows == 0) return;
        QString one = u"("_s;
        for (int c = 0; c < columns; ++c) one += c ? u", ?"_s : u"?"_s;
        one += u")"_s;
        QString sql = head + u" values "_s;
        for (qsizetype i = 0; i < rows; ++i) sql += (i ? u", "_s : QString()) + one;
        conn_.exec(sql, values);
    };
    // Books go in before the links and details that refer to them by number.
    insertRows(u"insert into 书籍信息 ("_data + kColumns + u")"_s, 8, rows_);
    insertRows(u"insert into 书目复本 (书籍编号, 书目编号)"_data, 2, links_);
    insertRows(u"insert into 复本详情 (书籍编号, 价格, 备注)"_data, 3, copies_);
    rows_.clear();
    links_.clear();
    copies_.clear();
    pending_ = 0;
}

void Batch::flush()
{
    writeRows();
    terms_.flush();
    termsHeld_ = 0;
}

QStringList repair(Connection& conn)
{
    QStringList out;
    // Damage is looked for before the comparison, which runs only on an undamaged index. Either
    // finding leads to one full rebuild, and a line in the result tells which it was.
    if (const QString damage = searchterms::damage(conn); !damage.isEmpty()) {
        searchterms::rebuild(conn);
        out << Texts::tr("图书检索词：索引已损坏（%1），按书籍信息重建").arg(damage);
    } else if (const searchterms::Drift d = searchterms::compare(conn); !d.none()) {
        searchterms::rebuild(conn);
        out << Texts::tr("图书检索词：按书籍信息重建（原缺少 %1 条，多余 %2 条）").arg(d.missing).arg(d.extra);
    }
    out << titles::repair(conn);
    return out;
}

} // namespace books
