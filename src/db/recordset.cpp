#include "recordset.h"
#include "books.h"
#include "values.h"

#include <limits>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(recordset)
};
} // namespace

// The statement of a result set still reading, known to the connection.
struct Recordset::Reader final : PendingRead {
    Reader(Recordset& rs, Connection& conn, const QString& sql, const QVariantList& binds)
        : rs(rs), conn(conn), st(conn, sql, binds)
    {
        conn.addPendingRead(this);
    }
    ~Reader() { conn.removePendingRead(this); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    // Both end with the result set dropping this reader.
    void finishRead() noexcept override
    {
        try {
            rs.readAll();
        } catch (...) {
            // Kept by the result set, which says it when its rows are needed.
        }
    }
    void abandonRead() noexcept override { rs.endReading(DbError(Texts::tr("图书馆已关闭，记录没有读完"))); }

    Recordset& rs;
    Connection& conn;
    Statement st;
};

Recordset::Recordset(Connection& conn) : conn_(conn) {}

Recordset::~Recordset() = default;

const schema::Table& Recordset::table() const
{
    if (!table_) throw DbError(Texts::tr("记录集未打开"));
    return *table_;
}

namespace {
// "select * from TABLE [where …]": the table's name and what follows it
// (from the space before "where"), or nothing for any other query.
std::optional<std::pair<QString, QString>> wholeRows(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto spaces = [&] {
        const qsizetype from = i;
        while (i < n && sql[i].isSpace()) ++i;
        return i > from;
    };
    auto word = [&](QStringView w) {
        if (QStringView(sql).mid(i, w.size()).compare(w, Qt::CaseInsensitive) != 0) return false;
        i += w.size();
        return true;
    };
    spaces();
    if (!word(u"select") || !spaces() || !word(u"*") || !spaces() || !word(u"from") || !spaces()) return std::nullopt;
    const qsizetype name = i;
    while (i < n && !sql[i].isSpace()) ++i;
    if (i == name) return std::nullopt;
    const QString table = sql.mid(name, i - name);
    const qsizetype rest = i;
    if (!spaces() || i == n) return std::pair{table, QString()}; // nothing or only spaces after the name
    if (!word(u"where") || !spaces()) return std::nullopt;
    return std::pair{table, sql.mid(rest)};
}
} // namespace

void Recordset::open(const QString& sql, const QVariantList& binds)
{
    close();
    start(sql, binds, 0);
}

void Recordset::openFirst(const QString& sql, const QVariantList& binds, int first)
{
    close();
    start(sql, binds, std::max(1, first));
}

void Recordset::start(const QString& sql, const QVariantList& binds, int first)
{
    // Only whole-row queries over one table: the rowid is what lets a row
    // be written back, and the table tells each column's type.
    const auto parts = wholeRows(sql);
    const schema::Table* t = parts ? schema::find(parts->first) : nullptr;
    if (!t) throw DbError(Texts::tr("不支持的查询：%1").arg(sql.left(200)));
    const QString& where = parts->second;

    QString full = conn_.selectWithIdentity(*t) + where;
    if (!where.contains(u" order by "_s, Qt::CaseInsensitive)) full += conn_.naturalOrder(*t);
    const int cols = int(t->columns.size());
    if (cols > RowStore::maxColumns) throw DbError(Texts::tr("数据表的列太多"));
    auto reader = std::make_unique<Reader>(*this, conn_, full, binds);
    if (reader->st.columnCount() != cols + 1)
        throw DbError(Texts::tr("数据表“%1”的列与图书管理系统的不符").arg(t->name));
    // A transaction may end while the statement still reads: read it all now.
    if (conn_.inTransaction()) first = 0;
    table_ = t;
    cols_ = cols;
    sql_ = sql;
    binds_ = binds;
    first_ = first;
    countSql_ = u"select count(*) from (select 1 from "_s + t->name + where + u") as counted"_s;
    reader_ = std::move(reader);
    // A result read behind a grid is held while it is shown: its repeated
    // texts are kept once. A full read is most often over soon, and faster
    // without the lookups.
    cells_.shareTexts(first > 0);
    try {
        readMore(first > 0 ? first : std::numeric_limits<int>::max());
    } catch (...) {
        close();
        throw;
    }
    cur_ = cells_.count() == 0 ? -1 : 0;
}

int Recordset::readMore(int rows)
{
    if (!reader_) {
        if (failure_) throw *failure_;
        return 0;
    }
    Cell row[RowStore::maxColumns + 1];
    int n = 0;
    try {
        for (; n < rows; ++n) {
            if (!reader_->st.step()) {
                endReading();
                break;
            }
            // One call for the whole row: the identity, then the table's columns.
            reader_->st.cells(0, cols_ + 1, row);
            cells_.store(cells_.count(), row[0].integer, row + 1, cols_);
        }
    } catch (const DbError& e) {
        endReading(e);
        throw;
    } catch (const std::exception& e) {
        endReading(DbError(QString::fromUtf8(e.what())));
        throw;
    }
    return n;
}

void Recordset::endReading(std::optional<DbError> failure) noexcept
{
    failure_ = std::move(failure);
    reader_.reset();
}

bool Recordset::has(int row) const
{
    if (row < 0) return false;
    if (row < cells_.count()) return true;
    // Reading on changes what is held, not what any answer is.
    auto* self = const_cast<Recordset*>(this);
    while (reader_ && row >= cells_.count()) self->readMore(std::max(256, row - cells_.count() + 1));
    if (row < cells_.count()) return true;
    if (failure_) throw *failure_;
    return false;
}

void Recordset::readAll() const
{
    auto* self = const_cast<Recordset*>(this);
    while (reader_) self->readMore(std::numeric_limits<int>::max());
    if (failure_) throw *failure_;
}

int Recordset::rowCount() const
{
    readAll();
    return cells_.count();
}

int Recordset::expectedCount()
{
    table();
    if (!reader_) return cells_.count();
    if (expected_ < 0) expected_ = conn_.scalar(countSql_, binds_).toInt();
    return std::max(expected_, cells_.count());
}

void Recordset::close()
{
    endReading();
    table_ = nullptr;
    cells_.clear();
    pending_.clear();
    cols_ = 0;
    cur_ = -1;
    expected_ = -1;
}

void Recordset::requery()
{
    const int old = cur_;
    close();
    start(QString(sql_), QVariantList(binds_), first_);
    if (old >= 0 && has(0)) {
        // Stays near the old position: on it, or on the last row when it is gone.
        cur_ = has(old) ? old : rowCount() - 1;
    }
}

void Recordset::moveFirst()
{
    table();
    cur_ = has(0) ? 0 : -1;
}

void Recordset::moveNext()
{
    if (eof()) throw DbError(Texts::tr("已没有下一条记录"));
    ++cur_;
}

void Recordset::moveTo(int row)
{
    table();
    if (!has(row)) throw DbError(Texts::tr("没有这一条记录"));
    cur_ = row;
}

qint64 Recordset::rowidAt(int row) const
{
    if (!has(row)) throw DbError(Texts::tr("没有这一条记录"));
    return cells_.rowid(row);
}

int Recordset::fieldCount() const { return table_ ? cols_ : 0; }

void Recordset::checkOrdinal(int ordinal) const
{
    if (ordinal < 0 || ordinal >= fieldCount()) throw DbError(Texts::tr("没有第 %1 列").arg(ordinal));
}

QString Recordset::fieldName(int ordinal) const
{
    checkOrdinal(ordinal);
    return table_->columns[size_t(ordinal)].name;
}

schema::ColumnType Recordset::fieldType(int ordinal) const
{
    checkOrdinal(ordinal);
    return table_->columns[size_t(ordinal)].type;
}

int Recordset::requireCurrent() const
{
    if (!table_) throw DbError(Texts::tr("记录集未打开"));
    if (eof()) throw DbError(Texts::tr("没有当前记录"));
    return cur_;
}

QVariant Recordset::valueAt(int row, int ordinal) const
{
    checkOrdinal(ordinal);
    if (!has(row)) throw DbError(Texts::tr("没有当前记录"));
    const auto p = pending_.find(row);
    if (p != pending_.end() && p->second.set[size_t(ordinal)]) return p->second.values[size_t(ordinal)];
    return cells_.cell(row, ordinal);
}

QVariant Recordset::value(int ordinal) const { return valueAt(requireCurrent(), ordinal); }

QString Recordset::textAt(int row, int ordinal) const
{
    const QVariant v = valueAt(row, ordinal);
    if (v.isNull() || !v.isValid()) throw DbError(Texts::tr("“%1”没有值").arg(fieldName(ordinal)));
    return v.toString();
}

QString Recordset::text(int ordinal) const { return textAt(requireCurrent(), ordinal); }

qint16 Recordset::int16(int ordinal) const
{
    const QVariant v = value(ordinal);
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok && n >= -32768 && n <= 32767) return qint16(n);
    if (v.typeId() == QMetaType::QString) {
        if (auto c = values::toInt16(v.toString())) return *c;
    }
    throw DbError(Texts::tr("“%1”不是 -32768 到 32767 之间的整数").arg(fieldName(ordinal)));
}

QVariant Recordset::convert(int ordinal, const QVariant& v) const
{
    const schema::Column& col = table_->columns[size_t(ordinal)];
    switch (col.type) {
    case schema::ColumnType::AutoNumber:
        throw DbError(Texts::tr("“%1”由数据库自动编号，不能修改").arg(col.name));
    case schema::ColumnType::Text:
        if (v.isNull() || !v.isValid()) return QString(u""_s);
        return v.toString();
    case schema::ColumnType::Int16: {
        if (v.typeId() == QMetaType::QString) {
            if (auto n = values::toInt16(v.toString())) return int(*n);
        } else {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (ok && n >= -32768 && n <= 32767) return int(n);
        }
        throw DbError(Texts::tr("“%1”须是 -32768 到 32767 之间的整数").arg(col.name));
    }
    case schema::ColumnType::Date: {
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) return values::formatDate(v.toDate());
        if (v.typeId() == QMetaType::QString) {
            if (auto d = values::parseDate(v.toString())) return values::formatDate(*d);
        }
        throw DbError(Texts::tr("“%1”不是有效的日期，请按照yyyy-mm-dd格式输入").arg(col.name));
    }
    case schema::ColumnType::Integer: {
        bool ok = false;
        const qlonglong n = v.typeId() == QMetaType::QString ? values::trimSpaces(v.toString()).toLongLong(&ok)
                                                             : v.toLongLong(&ok);
        if (ok) return n;
        throw DbError(Texts::tr("“%1”须是整数").arg(col.name));
    }
    }
    return v;
}

void Recordset::setValueAt(int row, int ordinal, const QVariant& value)
{
    table();
    checkOrdinal(ordinal);
    if (!has(row)) throw DbError(Texts::tr("没有当前记录"));
    const QVariant stored = convert(ordinal, value);
    auto [it, inserted] = pending_.try_emplace(row);
    if (inserted) {
        it->second.values.resize(size_t(cols_));
        it->second.set.assign(size_t(cols_), false);
    }
    it->second.values[size_t(ordinal)] = stored;
    it->second.set[size_t(ordinal)] = true;
}

void Recordset::setValue(int ordinal, const QVariant& value) { setValueAt(requireCurrent(), ordinal, value); }

void Recordset::addNew()
{
    table();
    // A row being added sits at the end until it is saved or dropped.
    readAll();
    cells_.appendNull(cols_);
    cur_ = cells_.count() - 1;
    Pending& p = pending_[cur_];
    p.values.resize(size_t(cols_));
    p.set.assign(size_t(cols_), false);
}

void Recordset::storeRow(int row, const Statement& st)
{
    Cell cells[RowStore::maxColumns + 1];
    st.cells(0, cols_ + 1, cells);
    cells_.store(row, cells[0].integer, cells + 1, cols_);
}

void Recordset::readRow(int row, qint64 rowid)
{
    Statement st(conn_, conn_.selectWithIdentity(*table_) + u" where "_s + schema::identityColumn(table_->name) + u" = ?"_s,
                 {rowid});
    if (!st.step()) throw DbError(Texts::tr("记录已不存在"));
    storeRow(row, st);
}

void Recordset::save(int row)
{
    const auto it = pending_.find(row);
    if (it == pending_.end()) return;
    const Pending& p = it->second;
    QStringList names;
    QVariantList binds;
    for (int c = 0; c < cols_; ++c) {
        if (!p.set[size_t(c)]) continue;
        names << table_->columns[size_t(c)].name;
        binds << p.values[size_t(c)];
    }
    const qint64 rowid = cells_.rowid(row);
    conn_.checkRowWrite(table_->name, rowid == 0 ? Connection::RowWrite::Insert : Connection::RowWrite::Update);
    const bool book = table_->name == u"书籍信息"_data;
    if (rowid == 0 && book) {
        readRow(row, books::insert(conn_, names, binds));
    } else if (rowid == 0) {
        QString sql;
        if (names.isEmpty()) {
            sql = u"insert into "_s + table_->name + u" default values"_s;
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i) marks << u"?"_s;
            sql = u"insert into "_s + table_->name + u" ("_s + names.join(u", "_s) + u") values ("_s +
                  marks.join(u", "_s) + u")"_s;
        }
        readRow(row, conn_.insert(table_->name, sql, binds));
    } else {
        if (names.isEmpty()) return;
        QStringList sets;
        for (const QString& n : names) sets << n + u" = ?"_s;
        QVariantList whereBinds;
        const QString where = asRead(row, whereBinds);
        // A book's terms, title and details follow it (books.h), in the
        // transaction save always runs inside.
        const int changed =
            book ? books::update(conn_, cells_.cell(row, 0).toString(), names, binds, where, whereBinds)
                 : conn_.exec(u"update "_s + table_->name + u" set "_s + sets.join(u", "_s) + u" where "_s + where,
                              binds + whereBinds);
        if (changed == 0)
            throw RowConflict(Texts::tr("这条记录已被其他用户修改或删除，修改没有保存。请按“取消”重新读取记录。"));
        readRow(row, rowid);
    }
}

QString Recordset::asRead(int row, QVariantList& binds) const
{
    // A rowid alone can name another row by now: after a delete SQLite may
    // give the same rowid to the next new row. Every column is NOT NULL,
    // so plain comparisons match exactly the row as it was read.
    QStringList terms{schema::identityColumn(table_->name) + u" = ?"_s};
    binds << rowidAt(row);
    for (int c = 0; c < cols_; ++c) {
        terms << table_->columns[size_t(c)].name + u" = ?"_s;
        binds << cells_.cell(row, c);
    }
    return terms.join(u" and "_s);
}

void Recordset::update()
{
    const int row = requireCurrent();
    if (!pending_.count(row)) return;
    readAll(); // a write on the connection would make it read the rest anyway
    if (conn_.inTransaction()) {
        save(row);
    } else {
        // readRow after the write must see the same state, so the pair runs
        // as one transaction.
        Transaction tx(conn_);
        save(row);
        tx.commit();
    }
    pending_.erase(row);
}

void Recordset::updateBatch()
{
    table();
    if (pending_.empty()) return;
    readAll();
    // All or none: the in-memory rows are only replaced once the commit
    // succeeded, so a failure leaves every pending change for correction.
    RowStore::Mark cellsBefore = cells_.mark();
    try {
        Transaction tx(conn_);
        for (const auto& [row, p] : pending_) save(row);
        tx.commit();
    } catch (...) {
        cells_.restore(std::move(cellsBefore));
        throw;
    }
    pending_.clear();
}

void Recordset::cancelUpdate()
{
    if (!table_ || eof()) return;
    const int row = cur_;
    if (!pending_.erase(row)) return;
    // A row being added that is dropped leaves the result set.
    if (cells_.rowid(row) == 0) removeRow(row);
}

void Recordset::cancelBatch()
{
    if (!table_) return;
    // Unsaved new rows are at the end; drop them from the back.
    // (A result set still reading has none: adding a row reads every row first.)
    for (int r = cells_.count() - 1; r >= 0 && cells_.rowid(r) == 0; --r) cells_.popBack();
    pending_.clear();
    if (cur_ >= cells_.count()) cur_ = cells_.count() - 1;
}

namespace {
Recordset::ReaderRemoved& readerRemoved()
{
    static Recordset::ReaderRemoved hook = nullptr;
    return hook;
}
} // namespace

void Recordset::setReaderRemoved(ReaderRemoved hook) { readerRemoved() = hook; }

void Recordset::deleteRow()
{
    const int row = requireCurrent();
    readAll(); // later rows move up
    const qint64 rowid = cells_.rowid(row);
    if (rowid != 0) {
        conn_.checkRowWrite(table_->name, Connection::RowWrite::Delete);
        QVariantList binds;
        const QString where = asRead(row, binds);
        // A book's terms, title and details go with it, in one transaction:
        // a library has no foreign keys or triggers to do it.
        const bool book = table_->name == u"书籍信息"_data;
        const bool reader = table_->name == u"读者信息"_data && readerRemoved();
        std::optional<Transaction> tx;
        if ((book || reader) && !conn_.inTransaction()) tx.emplace(conn_);
        const int changed = book ? books::remove(conn_, cells_.cell(row, 0).toString(), where, binds)
                                 : conn_.exec(u"delete from "_s + table_->name + u" where "_s + where, binds);
        if (changed == 0) throw RowConflict(Texts::tr("这条记录已被其他用户修改或删除，没有删除它。"));
        if (reader) readerRemoved()(conn_, cells_.cell(row, 1).toString());
        if (tx) tx->commit();
    }
    removeRow(row);
}

void Recordset::removeRow(int row)
{
    cells_.erase(row);
    // Pending changes of later rows shift down by one.
    std::map<int, Pending> shifted;
    for (auto& [r, p] : pending_) {
        if (r < row) shifted.emplace(r, std::move(p));
        else if (r > row) shifted.emplace(r - 1, std::move(p));
    }
    pending_ = std::move(shifted);
    if (cur_ >= cells_.count()) cur_ = cells_.count() - 1;
}
