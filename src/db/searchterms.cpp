#include "searchterms.h"
#include "connection.h"
#include "schema.h"

#include <QSet>
#include <algorithm>
#include <optional>

namespace searchterms {

namespace {
// Rows written or looked up by one statement: well below either engine's
// limit on bound values.
constexpr int kPerStatement = 400;
// Terms gathered before they are sorted and written (8 bytes each).
constexpr size_t kGathered = 4000000;
// Books read at a time when every book is visited.
constexpr int kBooksPerRead = 2000;

char32_t folded(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A character that only equals itself under either engine's case rule:
// Latin letters fold to small ones here as in the terms, and anything with
// a case of its own (or that folds into one) is not to be relied on.
bool plain(char32_t c)
{
    if (c < 0x80) return true;
    if (QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c)) return false;
    return QChar::toLower(c) == c && QChar::toUpper(c) == c && QChar::toTitleCase(c) == c && QChar::toCaseFolded(c) == c;
}

struct Book {
    QString no, title, author;
};

std::optional<Book> stored(Connection& conn, const QString& bookNo)
{
    Statement st(conn, u"select 书籍编号, 书名, 作者 from 书籍信息 where 书籍编号 = ?"_qs, {bookNo});
    if (!st.step()) return std::nullopt;
    return Book{st.value(0).toString(), st.value(1).toString(), st.value(2).toString()};
}

// Calls `visit` for every book, in number order, a batch at a time (no
// statement stays open while the caller writes).
template <typename F> void everyBook(Connection& conn, F visit)
{
    QString after;
    bool first = true;
    for (;;) {
        std::vector<Book> batch;
        {
            Statement st(conn,
                         first ? u"select 书籍编号, 书名, 作者 from 书籍信息 order by 书籍编号 limit ?"_qs
                               : u"select 书籍编号, 书名, 作者 from 书籍信息 where 书籍编号 > ? order by 书籍编号 limit ?"_qs,
                         first ? QVariantList{kBooksPerRead} : QVariantList{after, kBooksPerRead});
            while (st.step()) batch.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString()});
        }
        for (const Book& b : batch) visit(b);
        if (int(batch.size()) < kBooksPerRead) return;
        after = batch.back().no;
        first = false;
    }
}

// The terms as rows summed under two seeded hashes, with their count: the
// same whatever order the rows come in, and (but for a chance of about
// 2^-128) different as soon as one row is missing, extra, doubled or
// changed. A check of a sound library then reads each table once instead of
// looking every book's terms up.
struct Digest {
    quint64 rows = 0, a = 0, b = 0;
    bool foreign = false; // a row that is not two texts: only the full comparison judges it
    void add(const QString& term, const QString& book)
    {
        ++rows;
        a += hashed(term, book, 0x9e3779b97f4a7c15ull);
        b += hashed(term, book, 0xc2b2ae3d27d4eb4full);
    }
    bool operator==(const Digest& o) const { return rows == o.rows && a == o.a && b == o.b && !foreign && !o.foreign; }

private:
    static quint64 hashed(const QString& term, const QString& book, quint64 seed)
    {
        // FNV-1a over the term's length, its UTF-16 units and the book
        // number's (the length keeps "ab"+"c" apart from "a"+"bc"), then a
        // splitmix64 finaliser to spread the bits.
        quint64 h = 0xcbf29ce484222325ull ^ seed;
        auto eat = [&h](quint64 unit) {
            h ^= unit;
            h *= 0x100000001b3ull;
        };
        eat(quint64(term.size()));
        for (const QChar c : term) eat(c.unicode());
        for (const QChar c : book) eat(c.unicode());
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }
};

// Whether the stored terms are exactly those of the books.
bool inStep(Connection& conn)
{
    Digest expected, found;
    everyBook(conn, [&](const Book& b) {
        for (const QString& t : termsOf(b.no, b.title, b.author)) expected.add(t, b.no);
    });
    // Read a slice at a time in the index's order: a server hands a
    // statement's whole result over at once.
    constexpr int kRowsPerRead = 50000;
    QString term, book;
    for (bool first = true;; first = false) {
        Statement st(conn,
                     first ? u"select 词, 书籍编号 from 图书检索词 order by 词, 书籍编号 limit ?"_qs
                           : u"select 词, 书籍编号 from 图书检索词 where (词, 书籍编号) > (?, ?) order by 词, 书籍编号 limit ?"_qs,
                     first ? QVariantList{kRowsPerRead} : QVariantList{term, book, kRowsPerRead});
        int n = 0, same = 0; // rows read, and how many of the last ones were the last row again
        while (st.step()) {
            const QVariant t = st.value(0), no = st.value(1);
            if (t.typeId() != QMetaType::QString || no.typeId() != QMetaType::QString) found.foreign = true;
            const QString nt = t.toString(), nb = no.toString();
            same = nt == term && nb == book ? same + 1 : 1;
            term = nt;
            book = nb;
            found.add(term, book);
            ++n;
        }
        if (n < kRowsPerRead || found.foreign) break;
        // A doubled row may go on past the slice, where the next one no longer looks.
        const qint64 all = conn.scalar(u"select count(*) from 图书检索词 where 词 = ? and 书籍编号 = ?"_qs, {term, book}).toLongLong();
        for (qint64 i = same; i < all; ++i) found.add(term, book);
    }
    return expected == found;
}
} // namespace

bool available(const Connection& conn)
{
    // An older library (open for a check, a backup or its upgrade) has no terms yet.
    static const int since = [] {
        for (const schema::Version& v : schema::versions())
            for (const schema::Table& t : v.tables)
                if (t.name == kTable) return v.number;
        return 0;
    }();
    const int version = conn.schemaVersion();
    return since > 0 && (version == 0 || version >= since);
}

QStringList termsOf(const QString& bookNo, const QString& title, const QString& author)
{
    QStringList out;
    QSet<QString> seen;
    auto put = [&](const char32_t* cs, qsizetype n) {
        QString t = QString::fromUcs4(cs, n);
        if (!seen.contains(t)) {
            seen.insert(t);
            out << std::move(t);
        }
    };
    for (const QString* text : {&title, &author, &bookNo}) {
        const QList<uint> cps = text->toUcs4();
        for (qsizetype i = 0; i < cps.size(); ++i) {
            const char32_t pair[2] = {folded(char32_t(cps[i])), i + 1 < cps.size() ? folded(char32_t(cps[i + 1])) : 0};
            put(pair, 1);
            if (i + 1 < cps.size()) put(pair, 2);
        }
    }
    return out;
}

Batch::Batch(Connection& conn, bool upgrading) : conn_(conn), on_(upgrading || available(conn)) {}

namespace {
// A pending row: the term's first code point, its second plus one (0 when
// it has none), then the book. Code points order as the engines order UTF-8
// text, and a single character before every pair it begins.
constexpr int kBookBits = 21;
constexpr std::uint64_t kBookMask = (std::uint64_t(1) << kBookBits) - 1;
constexpr size_t kBooksGathered = kBookMask; // books of one flush, within the bits
constexpr std::uint64_t termKey(char32_t first, char32_t second) { return (std::uint64_t(first) << 21) | second; }
} // namespace

void Batch::add(const QString& bookNo, const QString& title, const QString& author)
{
    if (!on_) return;
    // The same terms as termsOf, each once, without a string per term.
    one_.clear();
    for (const QString* text : {&title, &author, &bookNo}) {
        const QList<uint> cps = text->toUcs4();
        for (qsizetype i = 0; i < cps.size(); ++i) {
            const char32_t c = folded(char32_t(cps[i]));
            one_.push_back(termKey(c, 0));
            if (i + 1 < cps.size()) one_.push_back(termKey(c, folded(char32_t(cps[i + 1])) + 1));
        }
    }
    std::sort(one_.begin(), one_.end());
    one_.erase(std::unique(one_.begin(), one_.end()), one_.end());
    const std::uint64_t book = books_.size();
    books_.push_back(bookNo);
    for (const std::uint64_t t : one_) pending_.push_back((t << kBookBits) | book);
    if (pending_.size() >= kGathered || books_.size() >= kBooksGathered) flush();
}

void Batch::flush()
{
    if (pending_.empty()) {
        books_.clear();
        return;
    }
    // The books by number, as the engine compares the texts.
    std::vector<QByteArray> numbers;
    numbers.reserve(books_.size());
    for (const QString& no : books_) numbers.push_back(no.toUtf8());
    std::vector<std::uint32_t> byNumber(books_.size());
    for (std::uint32_t i = 0; i < byNumber.size(); ++i) byNumber[i] = i;
    std::stable_sort(byNumber.begin(), byNumber.end(),
                     [&numbers](std::uint32_t a, std::uint32_t b) { return numbers[a] < numbers[b]; });
    std::vector<std::uint32_t> rank(books_.size());
    for (std::uint32_t r = 0; r < byNumber.size(); ++r) rank[byNumber[r]] = r;
    for (std::uint64_t& e : pending_) e = (e & ~kBookMask) | rank[e & kBookMask];
    std::sort(pending_.begin(), pending_.end());

    QString sql;
    QVariantList binds;
    binds.reserve(2 * kPerStatement);
    std::uint64_t lastTerm = ~std::uint64_t(0);
    QByteArray term;
    for (size_t at = 0; at < pending_.size(); at += kPerStatement) {
        const size_t n = std::min<size_t>(kPerStatement, pending_.size() - at);
        if (at == 0 || n < kPerStatement) {
            sql = u"insert into 图书检索词 (词, 书籍编号) values (?, ?)"_qs;
            for (size_t i = 1; i < n; ++i) sql += u", (?, ?)"_qs;
        }
        binds.clear();
        for (size_t i = 0; i < n; ++i) {
            const std::uint64_t e = pending_[at + i];
            if (const std::uint64_t t = e >> kBookBits; t != lastTerm) {
                lastTerm = t;
                const char32_t second = char32_t(t & 0x1fffff);
                const char32_t cs[2] = {char32_t(t >> 21), second ? second - 1 : 0};
                term = QString::fromUcs4(cs, second ? 2 : 1).toUtf8();
            }
            binds << term << numbers[byNumber[e & kBookMask]];
        }
        conn_.exec(sql, binds);
    }
    pending_.clear();
    books_.clear();
}

void forget(Connection& conn, const QString& bookNo)
{
    if (!available(conn)) return;
    const std::optional<Book> b = stored(conn, bookNo);
    if (!b) return;
    const QStringList terms = termsOf(b->no, b->title, b->author);
    for (qsizetype at = 0; at < terms.size(); at += kPerStatement) {
        const qsizetype n = std::min<qsizetype>(kPerStatement, terms.size() - at);
        QStringList marks;
        QVariantList binds{b->no};
        for (qsizetype i = 0; i < n; ++i) {
            marks << u"?"_qs;
            binds << terms[at + i];
        }
        conn.exec(u"delete from 图书检索词 where 书籍编号 = ? and 词 in ("_qs + marks.join(u", "_qs) + u")"_qs, binds);
    }
}

void add(Connection& conn, const QString& bookNo)
{
    if (!available(conn)) return;
    if (const std::optional<Book> b = stored(conn, bookNo)) {
        Batch terms(conn);
        terms.add(b->no, b->title, b->author);
        terms.flush();
    }
}

void fill(Connection& conn)
{
    Batch terms(conn, true);
    everyBook(conn, [&](const Book& b) { terms.add(b.no, b.title, b.author); });
    terms.flush();
}

void rebuild(Connection& conn)
{
    if (!available(conn)) return;
    std::optional<Transaction> tx;
    if (!conn.inTransaction()) tx.emplace(conn);
    conn.exec(u"delete from 图书检索词"_qs);
    fill(conn);
    if (tx) tx->commit();
}

Drift compare(Connection& conn)
{
    Drift d;
    if (!available(conn) || inStep(conn)) return d;
    // Out of step: count what is missing and what is extra, book by book.
    qint64 expected = 0;
    everyBook(conn, [&](const Book& b) {
        const QStringList terms = termsOf(b.no, b.title, b.author);
        expected += terms.size();
        for (qsizetype at = 0; at < terms.size(); at += kPerStatement) {
            const qsizetype n = std::min<qsizetype>(kPerStatement, terms.size() - at);
            QStringList marks;
            QVariantList binds{b.no};
            for (qsizetype i = 0; i < n; ++i) {
                marks << u"?"_qs;
                binds << terms[at + i];
            }
            const qint64 found = conn.scalar(u"select count(distinct 词) from 图书检索词 where 书籍编号 = ? and 词 in ("_qs +
                                                 marks.join(u", "_qs) + u")"_qs,
                                             binds)
                                     .toLongLong();
            d.missing += n - found;
        }
    });
    // Every row beyond the terms found is one no book has, or one stored twice.
    const qint64 rows = conn.scalar(u"select count(*) from 图书检索词"_qs).toLongLong();
    d.extra = rows - (expected - d.missing);
    return d;
}

QStringList queryTerms(const QString& text)
{
    const QList<uint> cps = text.toUcs4();
    QStringList out;
    auto term = [&](qsizetype from, qsizetype n) {
        char32_t cs[2] = {0, 0};
        for (qsizetype k = 0; k < n; ++k) {
            const char32_t c = char32_t(cps[from + k]);
            if (!plain(c)) return;
            cs[k] = folded(c);
        }
        const QString t = QString::fromUcs4(cs, n);
        if (!out.contains(t)) out << t;
    };
    if (cps.size() == 1) term(0, 1);
    for (qsizetype i = 0; i + 1 < cps.size(); ++i) term(i, 2);
    return out;
}

} // namespace searchterms
