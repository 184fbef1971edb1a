#include "recordset.h"
#include "values.h"

#include <QRegularExpression>
#include <cstring>
#include <mutex>
#include <optional>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {
// Cell kinds in the packed rows; a text cell's header also holds its length.
enum Kind : quint64 { Null = 0, Text = 1, Integer = 2, Float = 3 };
// A text of the form DDDD-DD-DD (every date the library stores) is packed
// into 3 bytes and given back byte for byte: the "Null" kind with a length
// of 1 marks it, which no NULL cell ever has.
constexpr quint64 packedDate = (1 << 2) | Null;

// The year, month and day digits of a 10-byte text, when it has the form
// DDDD-DD-DD and the month and day fit their 4 and 5 bits.
std::optional<quint32> packDate(const char* p, size_t n)
{
    if (n != 10 || p[4] != '-' || p[7] != '-') return std::nullopt;
    quint32 digits[8];
    int k = 0;
    for (size_t i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) continue;
        if (p[i] < '0' || p[i] > '9') return std::nullopt;
        digits[k++] = quint32(p[i] - '0');
    }
    const quint32 y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
    const quint32 m = digits[4] * 10 + digits[5], d = digits[6] * 10 + digits[7];
    if (m > 15 || d > 31) return std::nullopt;
    return (y << 9) | (m << 5) | d;
}

QString unpackDate(const char* p)
{
    const quint32 v = quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16;
    char text[10];
    const quint32 y = v >> 9, m = (v >> 5) & 15, d = v & 31;
    text[0] = char('0' + y / 1000);
    text[1] = char('0' + y / 100 % 10);
    text[2] = char('0' + y / 10 % 10);
    text[3] = char('0' + y % 10);
    text[4] = text[7] = '-';
    text[5] = char('0' + m / 10);
    text[6] = char('0' + m % 10);
    text[8] = char('0' + d / 10);
    text[9] = char('0' + d % 10);
    return QString::fromLatin1(text, 10);
}
constexpr size_t chunkSize = size_t(1) << 20;
constexpr int maxColumns = 32;

size_t varintSize(quint64 v)
{
    size_t n = 1;
    while (v >= 0x80) { v >>= 7; ++n; }
    return n;
}
char* putVarint(char* q, quint64 v)
{
    while (v >= 0x80) { *q++ = char((v & 0x7f) | 0x80); v >>= 7; }
    *q++ = char(v);
    return q;
}
const char* getVarint(const char* p, quint64& v)
{
    v = 0;
    for (int shift = 0;; shift += 7) {
        const auto b = quint8(*p++);
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80)) return p;
    }
}
} // namespace

namespace {
// Freed standard chunks kept for the next result set: handing 1 MiB back to
// the system and faulting it in again costs more than reading the rows.
// Bounded, so closing a large result set still returns most of it.
class ChunkPool {
public:
    char* take()
    {
        {
            const std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                char* p = free_.back();
                free_.pop_back();
                return p;
            }
        }
        // Left uninitialised: pages that are never written are never touched.
        return new char[chunkSize];
    }
    void give(char* p)
    {
        {
            const std::lock_guard lock(mutex_);
            if (free_.size() < keep) {
                free_.push_back(p);
                return;
            }
        }
        delete[] p;
    }

private:
    static constexpr size_t keep = 32;
    std::mutex mutex_;
    std::vector<char*> free_;
};

// Never destroyed: a result set may be closed while the program ends.
ChunkPool& pool()
{
    static ChunkPool* p = new ChunkPool;
    return *p;
}

// A row's address holds 20 bits of offset in its slot.
constexpr size_t maxSlots = size_t(1) << 12;
} // namespace

Recordset::Rows::Rows(Rows&& other) noexcept
    : chunks_(std::move(other.chunks_)), slots_(std::move(other.slots_)), used_(other.used_),
      start_(std::move(other.start_))
{
    other.chunks_.clear();
    other.slots_.clear();
    other.start_.clear();
    other.used_ = 0;
}

Recordset::Rows& Recordset::Rows::operator=(Rows&& other) noexcept
{
    if (this != &other) {
        clear();
        chunks_ = std::move(other.chunks_);
        slots_ = std::move(other.slots_);
        start_ = std::move(other.start_);
        used_ = other.used_;
        other.chunks_.clear();
        other.slots_.clear();
        other.start_.clear();
        other.used_ = 0;
    }
    return *this;
}

char* Recordset::Rows::reserve(size_t bytes, quint32& where)
{
    if (chunks_.empty() || used_ + bytes > chunks_.back().size) {
        const size_t span = std::max<size_t>(1, (bytes + chunkSize - 1) / chunkSize);
        if (slots_.size() + span > maxSlots) throw DbError(u"记录太多，无法全部读入"_qs);
        Chunk c{nullptr, span * chunkSize};
        c.bytes = span == 1 ? pool().take() : new char[c.size];
        chunks_.push_back(c);
        for (size_t i = 0; i < span; ++i) slots_.push_back(c.bytes + i * chunkSize);
        used_ = 0;
    }
    const size_t firstSlot = slots_.size() - chunks_.back().size / chunkSize;
    where = quint32(firstSlot * chunkSize + used_);
    char* p = chunks_.back().bytes + used_;
    used_ += bytes;
    return p;
}

const char* Recordset::Rows::at(int row) const
{
    const quint32 where = start_[size_t(row)];
    return slots_[where >> 20] + (where & (chunkSize - 1));
}

struct Recordset::Rows::Part {
    quint64 header;
    const void* data;
    size_t size;
    qint64 number;
};

void Recordset::Rows::store(int row, qint64 rowid, sqlite3_stmt* st, int first, int cols)
{
    if (cols > maxColumns) throw DbError(u"数据表的列太多"_qs);
    Part parts[maxColumns];
    for (int c = 0; c < cols; ++c) {
        Part& part = parts[c];
        // One column call per cell: the value accessors that follow skip the
        // per-call checks of the column API. The value is unprotected, which
        // only matters for a connection shared between threads; ours is not.
        sqlite3_value* v = sqlite3_column_value(st, first + c);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            part = {Integer, nullptr, 8, sqlite3_value_int64(v)};
            break;
        case SQLITE_FLOAT: {
            const double d = sqlite3_value_double(v);
            part = {Float, nullptr, 8, 0};
            std::memcpy(&part.number, &d, 8);
            break;
        }
        case SQLITE_NULL:
            part = {Null, nullptr, 0, 0};
            break;
        default: {
            // Text (and a blob read as text), exactly as Statement::value reads it.
            const void* p = sqlite3_value_text(v);
            const size_t n = size_t(sqlite3_value_bytes(v));
            if (const auto date = packDate(static_cast<const char*>(p), n)) part = {packedDate, nullptr, 3, *date};
            else part = {(quint64(n) << 2) | Text, p, n, 0};
        }
        }
    }
    pack(row, rowid, parts, cols);
}

void Recordset::Rows::store(int row, qint64 rowid, const Statement& st, int first, int cols)
{
    if (cols > maxColumns) throw DbError(u"数据表的列太多"_qs);
    const PGresult* r = st.result();
    const int at = st.row();
    Part parts[maxColumns];
    for (int c = 0; c < cols; ++c) {
        Part& part = parts[c];
        const int col = first + c;
        if (PQgetisnull(r, at, col)) {
            part = {Null, nullptr, 0, 0};
            continue;
        }
        // The server sends every value as text; its numbers are stored as
        // numbers, as the file's are.
        const char* p = PQgetvalue(r, at, col);
        const Oid type = PQftype(r, col);
        if (type == 20 || type == 21 || type == 23) // int8, int2, int4
            part = {Integer, nullptr, 8, std::strtoll(p, nullptr, 10)};
        else {
            const size_t n = size_t(PQgetlength(r, at, col));
            part = {(quint64(n) << 2) | Text, p, n, 0};
        }
    }
    pack(row, rowid, parts, cols);
}

void Recordset::Rows::pack(int row, qint64 rowid, const Part* parts, int cols)
{
    size_t total = varintSize(quint64(rowid));
    for (int c = 0; c < cols; ++c) total += varintSize(parts[c].header) + parts[c].size;
    quint32 where = 0;
    char* q = reserve(total, where);
    q = putVarint(q, quint64(rowid));
    for (int c = 0; c < cols; ++c) {
        const Part& part = parts[c];
        q = putVarint(q, part.header);
        if ((part.header & 3) == Text) {
            if (part.size) std::memcpy(q, part.data, part.size);
        } else if (part.header == packedDate) {
            q[0] = char(part.number & 0xff);
            q[1] = char((part.number >> 8) & 0xff);
            q[2] = char((part.number >> 16) & 0xff);
        } else if (part.size) {
            std::memcpy(q, &part.number, 8);
        }
        q += part.size;
    }
    if (row == count()) start_.push_back(where);
    else start_[size_t(row)] = where;
}

void Recordset::Rows::appendNull(int cols)
{
    quint32 where = 0;
    char* q = reserve(size_t(cols) + 1, where);
    std::memset(q, Null, size_t(cols) + 1); // rowid 0, then a NULL header per cell
    start_.push_back(where);
}

qint64 Recordset::Rows::rowid(int row) const
{
    quint64 v = 0;
    getVarint(at(row), v);
    return qint64(v);
}

QVariant Recordset::Rows::cell(int row, int ordinal) const
{
    quint64 rowid = 0;
    const char* p = getVarint(at(row), rowid);
    for (int c = 0;; ++c) {
        quint64 header = 0;
        p = getVarint(p, header);
        const quint64 kind = header & 3;
        const size_t size = kind == Text ? size_t(header >> 2) : header == packedDate ? 3 : kind == Null ? 0 : 8;
        if (c == ordinal) {
            switch (kind) {
            case Text:
                return QVariant(QString::fromUtf8(p, qsizetype(size)));
            case Integer: {
                qint64 v;
                std::memcpy(&v, p, 8);
                return QVariant(qlonglong(v));
            }
            case Float: {
                double d;
                std::memcpy(&d, p, 8);
                return QVariant(d);
            }
            default:
                if (header == packedDate) return QVariant(unpackDate(p));
                return {};
            }
        }
        p += size;
    }
}

void Recordset::Rows::clear()
{
    for (const Chunk& c : chunks_) {
        if (c.size == chunkSize) pool().give(c.bytes);
        else delete[] c.bytes;
    }
    chunks_.clear();
    chunks_.shrink_to_fit();
    slots_.clear();
    slots_.shrink_to_fit();
    start_.clear();
    start_.shrink_to_fit();
    used_ = 0;
}

void Recordset::Rows::restore(Mark m)
{
    // Rows are only ever appended to the chunks, so cutting back to the
    // mark drops exactly what was packed since.
    for (size_t i = m.chunks; i < chunks_.size(); ++i) {
        if (chunks_[i].size == chunkSize) pool().give(chunks_[i].bytes);
        else delete[] chunks_[i].bytes;
    }
    chunks_.resize(m.chunks);
    slots_.resize(m.slotCount);
    used_ = m.used;
    start_ = std::move(m.start);
}

Recordset::Recordset(Connection& conn) : conn_(conn) {}

const schema::Table& Recordset::table() const
{
    if (!table_) throw DbError(u"记录集未打开"_qs);
    return *table_;
}

void Recordset::open(const QString& sql, const QVariantList& binds)
{
    close();
    // Only whole-row queries over one table: the rowid is what lets a row
    // be written back, and the table tells each column's type.
    static const QRegularExpression re(u"^\\s*select\\s+\\*\\s+from\\s+(\\S+)(\\s+where\\s+.*)?\\s*$"_qs,
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(sql);
    const schema::Table* t = m.hasMatch() ? schema::find(m.captured(1)) : nullptr;
    if (!t) throw DbError(u"不支持的查询：%1"_qs.arg(sql.left(200)));

    QString full = selectWithId(*t) + m.captured(2);
    // A server has no order of its own; the identity is the order rows were added in.
    if (conn_.isServer() && !m.captured(2).contains(u" order by "_qs, Qt::CaseInsensitive))
        full += u" order by "_qs + schema::identityColumn(t->name);
    Statement st(conn_, full, binds);
    const int cols = int(t->columns.size());
    if (st.columnCount() != cols + 1) throw DbError(u"数据表“%1”的列与图书管理系统的不符"_qs.arg(t->name));
    Rows cells;
    if (st.get()) {
        while (st.step()) cells.store(cells.count(), sqlite3_column_int64(st.get(), 0), st.get(), 1, cols);
    } else {
        while (st.step()) cells.store(cells.count(), st.value(0).toLongLong(), st, 1, cols);
    }
    table_ = t;
    cols_ = cols;
    sql_ = sql;
    binds_ = binds;
    cells_ = std::move(cells);
    cur_ = cells_.count() == 0 ? -1 : 0;
}

void Recordset::close()
{
    table_ = nullptr;
    cells_.clear();
    pending_.clear();
    cols_ = 0;
    cur_ = -1;
}

void Recordset::requery()
{
    const int old = cur_;
    open(QString(sql_), QVariantList(binds_));
    if (old >= 0 && rowCount() > 0) cur_ = std::min(old, rowCount() - 1);
}

void Recordset::moveFirst()
{
    table();
    cur_ = rowCount() == 0 ? -1 : 0;
}

void Recordset::moveNext()
{
    if (eof()) throw DbError(u"已没有下一条记录"_qs);
    ++cur_;
}

void Recordset::moveTo(int row)
{
    table();
    if (row < 0 || row >= rowCount()) throw DbError(u"没有这一条记录"_qs);
    cur_ = row;
}

qint64 Recordset::rowidAt(int row) const
{
    if (row < 0 || row >= rowCount()) throw DbError(u"没有这一条记录"_qs);
    return cells_.rowid(row);
}

int Recordset::fieldCount() const { return table_ ? cols_ : 0; }

void Recordset::checkOrdinal(int ordinal) const
{
    if (ordinal < 0 || ordinal >= fieldCount()) throw DbError(u"没有第 %1 列"_qs.arg(ordinal));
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
    if (!table_) throw DbError(u"记录集未打开"_qs);
    if (eof()) throw DbError(u"没有当前记录"_qs);
    return cur_;
}

QVariant Recordset::valueAt(int row, int ordinal) const
{
    checkOrdinal(ordinal);
    if (row < 0 || row >= rowCount()) throw DbError(u"没有当前记录"_qs);
    const auto p = pending_.find(row);
    if (p != pending_.end() && p->second.set[size_t(ordinal)]) return p->second.values[size_t(ordinal)];
    return cells_.cell(row, ordinal);
}

QVariant Recordset::value(int ordinal) const { return valueAt(requireCurrent(), ordinal); }

QString Recordset::textAt(int row, int ordinal) const
{
    const QVariant v = valueAt(row, ordinal);
    if (v.isNull() || !v.isValid()) throw DbError(u"“%1”没有值"_qs.arg(fieldName(ordinal)));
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
    throw DbError(u"“%1”不是 -32768 到 32767 之间的整数"_qs.arg(fieldName(ordinal)));
}

QVariant Recordset::convert(int ordinal, const QVariant& v) const
{
    const schema::Column& col = table_->columns[size_t(ordinal)];
    switch (col.type) {
    case schema::ColumnType::AutoNumber:
        throw DbError(u"“%1”由数据库自动编号，不能修改"_qs.arg(col.name));
    case schema::ColumnType::Text:
        if (v.isNull() || !v.isValid()) return QString(u""_qs);
        return v.toString();
    case schema::ColumnType::Int16: {
        if (v.typeId() == QMetaType::QString) {
            if (auto n = values::toInt16(v.toString())) return int(*n);
        } else {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (ok && n >= -32768 && n <= 32767) return int(n);
        }
        throw DbError(u"“%1”须是 -32768 到 32767 之间的整数"_qs.arg(col.name));
    }
    case schema::ColumnType::Date: {
        if (v.typeId() == QMetaType::QDate && v.toDate().isValid()) return values::formatDate(v.toDate());
        if (v.typeId() == QMetaType::QString) {
            if (auto d = values::parseDate(v.toString())) return values::formatDate(*d);
        }
        throw DbError(u"“%1”不是有效的日期，请按照yyyy-mm-dd格式输入"_qs.arg(col.name));
    }
    case schema::ColumnType::Integer: {
        bool ok = false;
        const qlonglong n = v.typeId() == QMetaType::QString ? values::trimSpaces(v.toString()).toLongLong(&ok)
                                                             : v.toLongLong(&ok);
        if (ok) return n;
        throw DbError(u"“%1”须是整数"_qs.arg(col.name));
    }
    }
    return v;
}

void Recordset::setValueAt(int row, int ordinal, const QVariant& value)
{
    table();
    checkOrdinal(ordinal);
    if (row < 0 || row >= rowCount()) throw DbError(u"没有当前记录"_qs);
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
    cells_.appendNull(cols_);
    cur_ = rowCount() - 1;
    Pending& p = pending_[cur_];
    p.values.resize(size_t(cols_));
    p.set.assign(size_t(cols_), false);
}

QString Recordset::selectWithId(const schema::Table& t) const
{
    if (conn_.isServer())
        return u"select "_qs + schema::identityColumn(t.name) + u", "_qs + schema::columnList(t) + u" from "_qs + t.name;
    return u"select rowid, * from "_qs + t.name;
}

void Recordset::storeRow(int row, qint64 rowid, const Statement& st, int first)
{
    if (st.get()) cells_.store(row, rowid, st.get(), first, cols_);
    else cells_.store(row, rowid, st, first, cols_);
}

void Recordset::readRow(int row, qint64 rowid)
{
    Statement st(conn_, selectWithId(*table_) + u" where "_qs + schema::identityColumn(table_->name) + u" = ?"_qs, {rowid});
    if (!st.step()) throw DbError(u"记录已不存在"_qs);
    storeRow(row, rowid, st, 1);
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
    if (rowid == 0) {
        QString sql;
        if (names.isEmpty()) {
            sql = u"insert into "_qs + table_->name + u" default values"_qs;
        } else {
            QStringList marks;
            for (qsizetype i = 0; i < names.size(); ++i) marks << u"?"_qs;
            sql = u"insert into "_qs + table_->name + u" ("_qs + names.join(u", "_qs) + u") values ("_qs +
                  marks.join(u", "_qs) + u")"_qs;
        }
        readRow(row, conn_.insert(table_->name, sql, binds));
    } else {
        if (names.isEmpty()) return;
        QStringList sets;
        for (const QString& n : names) sets << n + u" = ?"_qs;
        const QString where = asRead(row, binds);
        const int changed =
            conn_.exec(u"update "_qs + table_->name + u" set "_qs + sets.join(u", "_qs) + u" where "_qs + where, binds);
        if (changed == 0)
            throw RowConflict(u"这条记录已被其他用户修改或删除，修改没有保存。请按“取消”重新读取记录。"_qs);
        readRow(row, rowid);
    }
}

QString Recordset::asRead(int row, QVariantList& binds) const
{
    // A rowid alone can name another row by now: after a delete SQLite may
    // give the same rowid to the next new row. Every column is NOT NULL,
    // so plain comparisons match exactly the row as it was read.
    QStringList terms{schema::identityColumn(table_->name) + u" = ?"_qs};
    binds << rowidAt(row);
    for (int c = 0; c < cols_; ++c) {
        terms << table_->columns[size_t(c)].name + u" = ?"_qs;
        binds << cells_.cell(row, c);
    }
    return terms.join(u" and "_qs);
}

void Recordset::update()
{
    const int row = requireCurrent();
    if (!pending_.count(row)) return;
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
    // All or none: the in-memory rows are only replaced once the commit
    // succeeded, so a failure leaves every pending change for correction.
    Rows::Mark cellsBefore = cells_.mark();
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
    for (int r = rowCount() - 1; r >= 0 && cells_.rowid(r) == 0; --r) cells_.popBack();
    pending_.clear();
    if (cur_ >= rowCount()) cur_ = rowCount() - 1;
}

void Recordset::deleteRow()
{
    const int row = requireCurrent();
    const qint64 rowid = cells_.rowid(row);
    if (rowid != 0) {
        QVariantList binds;
        const QString where = asRead(row, binds);
        const int changed = conn_.exec(u"delete from "_qs + table_->name + u" where "_qs + where, binds);
        if (changed == 0) throw RowConflict(u"这条记录已被其他用户修改或删除，没有删除它。"_qs);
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
    if (cur_ >= rowCount()) cur_ = rowCount() - 1;
}
