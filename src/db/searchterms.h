#pragma once
#include "engine.h"
#include "openprobe.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <vector>
#include "datatext.h"

class Connection;

// The books' search index, what a contains-search looks up: every
// character and every pair of neighbouring characters of a book's 书名,
// 作者 and 书籍编号, Latin capitals as small letters, kept in each engine's
// own inverted-index machinery.
// - On the file, an FTS5 table over 书籍信息 (external content, its rowid)
//   with a tokenizer of ours (sqlite_terms.h) and positions, so that a
//   longer text is a phrase of its pairs. Nothing but our code keeps it in
//   step: every write of those columns calls forget() before and add()
//   after, inside the transaction of the write.
// - On a server, a GIN index over the terms as an array, an expression on
//   书籍信息 that the server keeps in step by itself.
namespace searchterms {

// The index's name on both engines.
inline const QString kIndex = u"图书检索"_data;

// Whether the open library's schema has the index (it comes with a version step).
bool available(const Connection& conn);

// The terms of one book, each once.
QStringList termsOf(const QString& bookNo, const QString& title, const QString& author);

// Removes the book's row as it is stored now from the index: call it before
// its 书名, 作者 or 书籍编号 change and before it is deleted.
void forget(Connection& conn, const QString& bookNo);
// Adds the book's row as it is stored now: call it after the book is added
// or changed.
void add(Connection& conn, const QString& bookNo);
// Adds books written in the caller's transaction, a few hundred a
// statement: add() names them, flush() (once their rows are written)
// reads them back into the index.
class Batch {
public:
    // `upgrading`: the library still counts as the version before the index's.
    explicit Batch(Connection& conn, bool upgrading = false);
    void add(const QString& bookNo, const QString& title, const QString& author);
    void flush();

private:
    Connection& conn_;
    bool on_;
    QStringList books_;
};

// The index of every book again, in the caller's transaction when there is one.
void rebuild(Connection& conn);
// The index of every book: the upgrade's step, inside its transaction
// (while the library still counts as the version before).
void fill(Connection& conn);

// How far the index is from the books: books whose texts it does not
// hold as they are (or at all), and rows it holds of no such book. The
// file's index keeps its own copy of the three texts, so the two are
// compared row by row. Reads only. A server keeps its index itself: none.
struct Drift {
    qint64 missing = 0, extra = 0;
    bool none() const { return missing == 0 && extra == 0; }
};
Drift compare(Connection& conn);
// What finds the drift compare() counts, on the file, for the check at
// open (each book and each indexed row read once, no posting). None for a
// version without the index.
std::vector<OpenProbe> openProbes(int version);
// The index's own consistency: FTS5's integrity check, or (where the
// connection may not write, the check being a command that writes) every
// posting against the index's copy of the texts, by digest. Empty when
// sound or on a server, else what is wrong; throws DbError on a posting
// that FTS5 cannot read.
QString damage(Connection& conn);
// Both: the index holds exactly the books' terms.
bool inStep(Connection& conn);

// The terms a search for `text` may look up: in each of its plainRuns,
// its pieces of `longest` neighbouring characters (of the run's length
// when it is shorter), Latin letters small, each once. A character with a
// case beyond Latin ends a run, since the engine may count it equal to
// another letter (the server's ILIKE folds by its locale) that the terms
// keep apart. Empty: the search cannot be narrowed and reads every book.
QStringList queryTerms(const QString& text, int longest = 2);

// The stretches of `text` whose characters the index can be asked for
// (a character with a case beyond Latin ends one), in order.
QStringList plainRuns(const QString& text);

// What the server's index expression splits a text at: no term holds it.
inline constexpr char16_t kSeparator = u'\uffff';

// The books that may contain `text` (engine.h), binds numbered from
// `firstBind`; nullopt: nothing to narrow by.
std::optional<TermNarrowing> narrowing(const Connection& conn, const QString& text, int firstBind);

} // namespace searchterms
