#include "rowstore.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rowstore)
};
} // namespace

namespace {
// Cell kinds in the packed rows; a text cell's header also holds its length.
enum Kind : quint64 { Null = 0, Text = 1, Integer = 2, Float = 3 };
// A text of the form DDDD-DD-DD (every date the library stores) is packed
// into 3 bytes and given back byte for byte: the "Null" kind with a length
// of 1 marks it, which no NULL cell ever has.
constexpr quint64 packedDate = (1 << 2) | Null;
// A text of the column's table of repeated texts: the "Null" kind with a
// length of 2 + its number, and no bytes after the header.
constexpr int firstShared = 2;
constexpr int sharedMax = 255; // numbers 0 … 254: a header of at most 2 bytes
constexpr size_t sharedSlots = 512;
constexpr size_t sharedLongest = 64; // longer texts seldom repeat

// The first and the last bytes of a text of 2 or more bytes, as two
// numbers: for up to 16 bytes they hold every byte (overlapping), so equal
// ends and length are an equal text.
inline void ends(const char* p, size_t n, quint64& head, quint64& tail)
{
    head = tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
        quint32 a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        head = a;
        tail = b;
    } else {
        quint16 a, b;
        std::memcpy(&a, p, 2);
        std::memcpy(&b, p + n - 2, 2);
        head = a;
        tail = b;
    }
}

inline size_t endsHash(quint64 head, quint64 tail, size_t n)
{
    quint64 h = (head ^ (quint64(n) << 56)) * 0x9E3779B97F4A7C15ull;
    h ^= tail * 0xc4ceb9fe1a85ec53ull;
    return size_t(h ^ (h >> 31));
}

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

RowStore::RowStore(RowStore&& other) noexcept
    : chunks_(std::move(other.chunks_)), slots_(std::move(other.slots_)), used_(other.used_),
      start_(std::move(other.start_)), texts_(std::move(other.texts_)), share_(other.share_)
{
    other.chunks_.clear();
    other.slots_.clear();
    other.start_.clear();
    other.texts_.clear();
    other.used_ = 0;
}

RowStore& RowStore::operator=(RowStore&& other) noexcept
{
    if (this != &other) {
        clear();
        chunks_ = std::move(other.chunks_);
        slots_ = std::move(other.slots_);
        start_ = std::move(other.start_);
        texts_ = std::move(other.texts_);
        share_ = other.share_;
        used_ = other.used_;
        other.chunks_.clear();
        other.slots_.clear();
        other.start_.clear();
        other.texts_.clear();
        other.used_ = 0;
    }
    return *this;
}

char* RowStore::reserve(size_t bytes, quint32& where)
{
    if (chunks_.empty() || used_ + bytes > chunks_.back().size) {
        const size_t span = std::max<size_t>(1, (bytes + chunkSize - 1) / chunkSize);
        if (slots_.size() + span > maxSlots) throw DbError(Texts::tr("记录太多，无法全部读入"));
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

const char* RowStore::at(int row) const
{
    const quint32 where = start_[size_t(row)];
    return slots_[where >> 20] + (where & (chunkSize - 1));
}

struct RowStore::Part {
    quint64 header;
    const void* data;
    size_t size;
    qint64 number;
};

int RowStore::shared(int c, const char* text, size_t n)
{
    Repeated& t = texts_[size_t(c)];
    if (t.off || n < 2 || n > sharedLongest) return -1;
    if (t.table.empty()) t.table.resize(sharedSlots);
    ++t.looked;
    quint64 head, tail;
    ends(text, n, head, tail);
    for (size_t i = endsHash(head, tail, n) & (sharedSlots - 1);; i = (i + 1) & (sharedSlots - 1)) {
        Repeated::Slot& slot = t.table[i];
        if (slot.number == 0) {
            if (int(t.values.size()) < sharedMax) {
                t.starts.push_back(quint32(t.bytes.size()));
                t.bytes.append(text, n);
                t.values.push_back(QString::fromUtf8(text, qsizetype(n)));
                slot = {head, tail, quint16(t.values.size()), quint16(n)};
                return int(t.values.size()) - 1;
            }
            // Full: worth looking on only while most cells are found.
            if (t.found * 2 < t.looked) t.off = true;
            return -1;
        }
        if (slot.head == head && slot.tail == tail && slot.size == n &&
            (n <= 16 || std::memcmp(t.bytes.data() + t.starts[slot.number - 1u], text, n) == 0)) {
            ++t.found;
            return slot.number - 1;
        }
    }
}

void RowStore::store(int row, qint64 rowid, const Cell* cells, int cols)
{
    if (cols > maxColumns) throw DbError(Texts::tr("数据表的列太多"));
    if (share_ && texts_.size() < size_t(cols)) texts_.resize(size_t(cols));
    Part parts[maxColumns];
    for (int c = 0; c < cols; ++c) {
        Part& part = parts[c];
        const Cell& cell = cells[c];
        switch (cell.kind) {
        case Cell::Kind::Integer:
            part = {Integer, nullptr, 8, cell.integer};
            break;
        case Cell::Kind::Real:
            part = {Float, nullptr, 8, 0};
            std::memcpy(&part.number, &cell.real, 8);
            break;
        case Cell::Kind::Null:
            part = {Null, nullptr, 0, 0};
            break;
        case Cell::Kind::Text: {
            const size_t n = size_t(cell.size);
            if (const auto date = packDate(cell.text, n)) part = {packedDate, nullptr, 3, *date};
            else if (const int k = share_ ? shared(c, cell.text, n) : -1; k >= 0) part = {quint64(firstShared + k) << 2 | Null, nullptr, 0, 0};
            else part = {(quint64(n) << 2) | Text, cell.text, n, 0};
        }
        }
    }
    pack(row, rowid, parts, cols);
}

void RowStore::pack(int row, qint64 rowid, const Part* parts, int cols)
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

void RowStore::appendNull(int cols)
{
    quint32 where = 0;
    char* q = reserve(size_t(cols) + 1, where);
    std::memset(q, Null, size_t(cols) + 1); // rowid 0, then a NULL header per cell
    start_.push_back(where);
}

qint64 RowStore::rowid(int row) const
{
    quint64 v = 0;
    getVarint(at(row), v);
    return qint64(v);
}

QVariant RowStore::cell(int row, int ordinal) const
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
                if ((header >> 2) >= firstShared) return QVariant(texts_[size_t(c)].values[size_t((header >> 2) - firstShared)]);
                return {};
            }
        }
        p += size;
    }
}

void RowStore::clear()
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
    texts_.clear();
    share_ = false;
    used_ = 0;
}

void RowStore::restore(Mark m)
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
