#include "sqlite_terms.h"
#include "searchterms.h"
#include "sqlite_engine.h"

#include <QByteArray>
#include <limits>

#include <cstring>
#include <sqlite3.h>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(sqlite_terms)
};
} // namespace

namespace {
// The bytes of one character starting at p: its lead byte's length, cut
// short where the text ends or a continuation byte is missing, so that
// any byte string (a foreign file may hold one) splits without reading
// past its end.
int charLength(const unsigned char* p, int left)
{
    const unsigned char c = p[0];
    int n = c < 0xc0 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    if (n > left) n = left;
    for (int k = 1; k < n; ++k)
        if ((p[k] & 0xc0) != 0x80) return k;
    return n;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

struct Tokenizer {
    int unused;
};

int create(void*, const char**, int, Fts5Tokenizer** out)
{
    static Tokenizer one{0};
    *out = reinterpret_cast<Fts5Tokenizer*>(&one);
    return SQLITE_OK;
}

void destroy(Fts5Tokenizer*) {}

using Put = int (*)(void*, int, const char*, int, int, int);

int tokenize(Fts5Tokenizer*, void* ctx, int flags, const char* text, int size, Put put)
{
    return tokenizeTerms(ctx, flags, text, size, put);
}

fts5_api* api(sqlite3* db)
{
    fts5_api* out = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select fts5(?1)", -1, &st, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(st, 1, &out, "fts5_api_ptr", nullptr);
    sqlite3_step(st);
    sqlite3_finalize(st);
    return out;
}
} // namespace

int tokenizeTerms(void* ctx, int flags, const char* text, int size, int (*put)(void*, int, const char*, int, int, int))
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // A character (4 bytes at most) and its neighbour.
    char buf[8];
    const bool query = (flags & FTS5_TOKENIZE_QUERY) != 0;
    int at = 0;
    int first = size > 0 ? charLength(p, size) : 0;
    // A query of one character looks up that character; a longer one is
    // the phrase of its pairs, one place apart.
    const bool pairsOnly = query && first < size;
    while (at < size) {
        const int next = at + first;
        for (int k = 0; k < first; ++k) buf[k] = folded(text[at + k]);
        int rc = SQLITE_OK;
        if (!pairsOnly) rc = put(ctx, 0, buf, first, at, next);
        int second = 0;
        if (rc == SQLITE_OK && next < size) {
            second = charLength(p + next, size - next);
            for (int k = 0; k < second; ++k) buf[first + k] = folded(text[next + k]);
            rc = put(ctx, pairsOnly ? 0 : FTS5_TOKEN_COLOCATED, buf, first + second, at, next + second);
        }
        if (rc != SQLITE_OK) return rc;
        at = next;
        first = second;
    }
    return SQLITE_OK;
}


void addTermEntries(sqlite3* db)
{
    // FTS5 looks for the index only when the entries are read: an older
    // library without one is no error here.
    sqlite3_exec(db, "create virtual table if not exists temp.图书检索_条目 using fts5vocab(main, 图书检索, instance)"_data,
                 nullptr, nullptr, nullptr);
}

bool registerTermTokenizer(sqlite3* db)
{
    fts5_api* a = api(db);
    if (!a) return false;
    static fts5_tokenizer t{create, destroy, tokenize};
    return a->xCreateTokenizer(a, kTermTokenizer, nullptr, &t, nullptr) == SQLITE_OK;
}

QString termIndexStatement()
{
    // No sizes are kept (nothing ranks the hits); positions are, so that a
    // text is a phrase of its pairs; the index keeps its own copy of the
    // three texts, so that a book leaves it by its rowid alone.
    return u"CREATE VIRTUAL TABLE %1 USING fts5(书名, 作者, 书籍编号, tokenize='%2', detail=full, columnsize=0)"_data.arg(
        searchterms::kIndex, QLatin1String(kTermTokenizer));
}

namespace {
// The index's entries summed under two seeded hashes, with their count:
// the same whatever order they come in, and (but for a chance of about
// 2^-128) different as soon as one is missing, extra, doubled or changed.
struct Digest {
    quint64 rows = 0, a = 0, b = 0;
    void add(const char* term, int n, qint64 doc, int col, qint64 pos)
    {
        ++rows;
        a += hashed(term, n, doc, col, pos, 0x9e3779b97f4a7c15ull);
        b += hashed(term, n, doc, col, pos, 0xc2b2ae3d27d4eb4full);
    }
    bool operator==(const Digest& o) const { return rows == o.rows && a == o.a && b == o.b; }

private:
    static quint64 hashed(const char* term, int n, qint64 doc, int col, qint64 pos, quint64 seed)
    {
        // FNV-1a over the term's length and bytes and the entry's place,
        // then a splitmix64 finaliser to spread the bits.
        quint64 h = 0xcbf29ce484222325ull ^ seed;
        auto eat = [&h](quint64 unit) {
            h ^= unit;
            h *= 0x100000001b3ull;
        };
        eat(quint64(n));
        for (int i = 0; i < n; ++i) eat(quint64(static_cast<unsigned char>(term[i])));
        eat(quint64(doc));
        eat(quint64(col));
        eat(quint64(pos));
        h ^= h >> 30;
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 27;
        h *= 0x94d049bb133111ebull;
        return h ^ (h >> 31);
    }
};

const char* const kColumns[] = {"书名"_data, "作者"_data, "书籍编号"_data};

// What the index's own copy of the texts gives, entry by entry.
Digest expectedEntries(SqliteEngine& e)
{
    Digest d;
    struct Ctx {
        Digest* d;
        qint64 doc;
        int col;
        qint64 pos;
    };
    qint64 after = std::numeric_limits<qint64>::min();
    constexpr int kRowsPerRead = 5000;
    for (;;) {
        const auto st = e.prepare(u"select rowid, 书名, 作者, 书籍编号 from 图书检索 where rowid > ? order by rowid limit ?"_data,
                                  {after, kRowsPerRead});
        int n = 0;
        Cell cells[4];
        while (st->step()) {
            st->cells(0, 4, cells);
            after = cells[0].integer;
            for (int c = 0; c < 3; ++c) {
                Ctx ctx{&d, after, c, -1};
                const QByteArray text = cells[1 + c].kind == Cell::Kind::Text
                                            ? QByteArray(cells[1 + c].text, int(cells[1 + c].size))
                                            : st->value(1 + c).toString().toUtf8();
                tokenizeTerms(&ctx, FTS5_TOKENIZE_DOCUMENT, text.constData(), int(text.size()),
                              [](void* p, int flags, const char* token, int size, int, int) {
                                  auto* x = static_cast<Ctx*>(p);
                                  if (!(flags & FTS5_TOKEN_COLOCATED)) ++x->pos;
                                  x->d->add(token, size, x->doc, x->col, x->pos);
                                  return 0;
                              });
            }
            ++n;
        }
        if (n < kRowsPerRead) return d;
    }
}

// What the index holds, as FTS5 reads its postings back.
Digest heldEntries(sqlite3* db)
{
    Digest d;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "select term, doc, col, offset from temp.图书检索_条目"_data, -1, &st, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(st)) != SQLITE_ROW) break;
        const char* term = reinterpret_cast<const char*>(sqlite3_column_blob(st, 0));
        const int n = sqlite3_column_bytes(st, 0);
        const char* col = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        int c = 0;
        while (c < 3 && (!col || std::strcmp(col, kColumns[c]) != 0)) ++c;
        d.add(term ? term : "", n, sqlite3_column_int64(st, 1), c, sqlite3_column_int64(st, 3));
    }
    const int code = sqlite3_extended_errcode(db);
    const QString why = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) throw DbError(why, code);
    return d;
}
} // namespace

bool SqliteEngine::keepsTermIndex() const { return false; }

std::optional<TermNarrowing> SqliteEngine::termNarrowing(const QString& text, int firstBind) const
{
    // Each stretch a quoted string, which the tokenizer makes the phrase
    // of its pairs (or the one character); the stretches joined by AND.
    QStringList quoted;
    for (QString run : searchterms::plainRuns(text)) {
        run.replace(u'"', u"\"\""_s);
        quoted << u'"' + run + u'"';
    }
    if (quoted.isEmpty()) return std::nullopt;
    TermNarrowing n;
    n.from = u"图书检索 f join 书籍信息 b on b.rowid = f.rowid"_data;
    n.where = u"f.图书检索 match ?%1"_data.arg(firstBind);
    n.order = u"order by f.rowid"_s;
    // The index's books gathered once, each book of a scan then one probe
    // ("+": the scan, not the index, drives the query).
    n.member = u"+b.rowid in (select rowid from 图书检索 where 图书检索 match ?%1)"_data.arg(firstBind);
    n.count = u"select count(*) from (select 1 from 图书检索 where 图书检索 match ?1 limit ?2) c"_data;
    n.binds << quoted.join(u" AND "_s);
    return n;
}

QString SqliteEngine::termIndexDamage()
{
    try {
        prepare(u"insert into 图书检索 (图书检索) values ('integrity-check')"_data, {})->step();
        return {};
    } catch (const DbError& e) {
        if ((e.sqliteCode() & 0xff) != SQLITE_READONLY) return e.description();
    }
    // FTS5's check is a command that writes; a read-only look compares
    // every posting with the index's copy of the texts instead.
    if (!(expectedEntries(*this) == heldEntries(db_))) return Texts::tr("索引的条目与它所存的书名、作者、书籍编号不符");
    return {};
}

void SqliteEngine::rebuildTermIndex()
{
    // Made anew: emptying it row by row would cost as much as filling it.
    exec("DROP TABLE 图书检索"_data);
    const QByteArray sql = termIndexStatement().toUtf8();
    exec(sql.constData());
}
