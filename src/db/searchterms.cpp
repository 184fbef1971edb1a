#include "searchterms.h"
#include "connection.h"
#include "schema.h"

#include <QSet>
#include <algorithm>
#include <string>
#include "datatext.h"

using namespace Qt::StringLiterals;

namespace searchterms {

namespace {
// Books named by one statement: well below either engine's limit on bound values.
constexpr int kPerStatement = 400;

char32_t folded(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A character that only equals itself under either engine's case rule:
// Latin letters fold to small ones here as in the terms, and anything with
// a case of its own (or that folds into one) is not to be relied on.
bool plain(char32_t c)
{
    if (c < 0x80) return true;
    if (c == kSeparator) return false;
    if (QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c)) return false;
    return QChar::toLower(c) == c && QChar::toUpper(c) == c && QChar::toTitleCase(c) == c && QChar::toCaseFolded(c) == c;
}

// Our code writes the file's index; a server keeps its own.
bool written(const Connection& conn) { return available(conn) && !conn.engine().keepsTermIndex(); }

// The same rowid and the same three texts.
const QString kSameRow = u"f.rowid = b.rowid and f.书名 is b.书名 and f.作者 is b.作者 and f.书籍编号 is b.书籍编号"_data;
} // namespace

namespace {
bool availableIn(int version)
{
    // An older library (open for a check, a backup or its upgrade) has no index yet.
    static const int since = [] {
        for (const schema::Version& v : schema::versions())
            for (const schema::Step& s : v.steps)
                if (s.kind == schema::Step::Kind::CreateTermIndex) return v.number;
        return 0;
    }();
    return since > 0 && (version == 0 || version >= since);
}
} // namespace

bool available(const Connection& conn) { return availableIn(conn.schemaVersion()); }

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

void forget(Connection& conn, const QString& bookNo)
{
    if (!written(conn)) return;
    // The index keeps the text it indexed, so that a row goes by its rowid
    // alone: told other values than it holds, FTS5 would damage itself.
    conn.exec(u"delete from 图书检索 where rowid in (select rowid from 书籍信息 where 书籍编号 = ?)"_data, {bookNo});
}

void add(Connection& conn, const QString& bookNo)
{
    if (!written(conn)) return;
    // "or replace": a row left by a write that bypassed us goes first.
    conn.exec(u"insert or replace into 图书检索 (rowid, 书名, 作者, 书籍编号) "
              "select rowid, 书名, 作者, 书籍编号 from 书籍信息 where 书籍编号 = ?"_data,
              {bookNo});
}

Batch::Batch(Connection& conn, bool upgrading)
    : conn_(conn), on_(!conn.engine().keepsTermIndex() && (upgrading || available(conn)))
{
}

void Batch::add(const QString& bookNo, const QString&, const QString&)
{
    // Read back from 书籍信息 when flushed (the index wants the row's
    // rowid): the caller may write the rows themselves later.
    if (on_) books_ << bookNo;
}

void Batch::flush()
{
    for (qsizetype at = 0; at < books_.size(); at += kPerStatement) {
        const qsizetype n = std::min<qsizetype>(kPerStatement, books_.size() - at);
        QString sql = u"insert or replace into 图书检索 (rowid, 书名, 作者, 书籍编号) select rowid, 书名, 作者, 书籍编号 "
                      "from 书籍信息 where 书籍编号 in (?"_data;
        QVariantList binds{books_[at]};
        for (qsizetype i = 1; i < n; ++i) {
            sql += u", ?"_s;
            binds << books_[at + i];
        }
        sql += u')';
        conn_.exec(sql, binds);
    }
    books_.clear();
}

void fill(Connection& conn)
{
    // A server built its index with the step.
    if (!conn.engine().keepsTermIndex())
        conn.exec(u"insert into 图书检索 (rowid, 书名, 作者, 书籍编号) select rowid, 书名, 作者, 书籍编号 from 书籍信息"_data);
}

void rebuild(Connection& conn)
{
    if (!available(conn)) return;
    std::optional<Transaction> tx;
    if (!conn.inTransaction()) tx.emplace(conn);
    conn.engine().rebuildTermIndex();
    fill(conn);
    if (tx) tx->commit();
}

Drift compare(Connection& conn)
{
    Drift d;
    if (!written(conn)) return d;
    d.missing = conn.scalar(u"select count(*) from 书籍信息 b where not exists (select 1 from 图书检索 f where "_data +
                            kSameRow + u")"_s)
                    .toLongLong();
    d.extra = conn.scalar(u"select count(*) from 图书检索 f where not exists (select 1 from 书籍信息 b where "_data +
                          kSameRow + u")"_s)
                  .toLongLong();
    return d;
}

std::vector<OpenProbe> openProbes(int version)
{
    if (!availableIn(version)) return {};
    // The file's index keeps its own copy of the texts, read in rowid order
    // beside the books' own.
    return {{OpenProbe::Kind::Equal, u"select rowid, 书名, 作者, 书籍编号 from 书籍信息 order by rowid"_data,
             u"select rowid, 书名, 作者, 书籍编号 from 图书检索 order by rowid"_data}};
}

QString damage(Connection& conn) { return available(conn) ? conn.engine().termIndexDamage() : QString(); }

bool inStep(Connection& conn) { return compare(conn).none() && damage(conn).isEmpty(); }

QStringList queryTerms(const QString& text, int longest)
{
    QStringList out;
    for (const QString& run : plainRuns(text)) {
        const QList<uint> cps = run.toUcs4();
        const qsizetype n = std::min<qsizetype>(longest, cps.size());
        for (qsizetype i = 0; i + n <= cps.size(); ++i) {
            std::u32string piece;
            for (qsizetype k = 0; k < n; ++k) piece += folded(char32_t(cps[i + k]));
            const QString t = QString::fromUcs4(piece.data(), piece.size());
            if (!out.contains(t)) out << t;
        }
    }
    return out;
}

QStringList plainRuns(const QString& text)
{
    QStringList runs;
    QString run;
    for (const char32_t c : text.toUcs4()) {
        if (plain(c)) {
            run += QString::fromUcs4(&c, 1);
        } else if (!run.isEmpty()) {
            runs << run;
            run.clear();
        }
    }
    if (!run.isEmpty()) runs << run;
    return runs;
}

std::optional<TermNarrowing> narrowing(const Connection& conn, const QString& text, int firstBind)
{
    if (!available(conn)) return std::nullopt;
    return conn.engine().termNarrowing(text, firstBind);
}

} // namespace searchterms
