#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class Connection;

// 图书检索词: the terms that a contains-search looks up (every character and
// every pair of neighbouring characters of a book's 书名, 作者 and 书籍编号,
// Latin letters small; see schema version 5). Nothing but our own code
// keeps it in step: every write of those columns calls forget() before and
// add() after, inside the transaction of the write.
namespace searchterms {

inline const QString kTable = QStringLiteral("图书检索词");

// Whether the open library's schema has the table (it comes with a version step).
bool available(const Connection& conn);

// The terms of one book, each once.
QStringList termsOf(const QString& bookNo, const QString& title, const QString& author);

// Removes the terms of the book's row as it is stored now: call it before
// its 书名, 作者 or 书籍编号 change and before it is deleted.
void forget(Connection& conn, const QString& bookNo);
// Adds the terms of the book's row as it is stored now: call it after the
// book is added or changed.
void add(Connection& conn, const QString& bookNo);
// Adds the terms of books just written, from their values as stored:
// gathered, then written in the index's order (a few hundred rows a
// statement), so that an import touches each page of the index once rather
// than once per book; flush() writes what is gathered.
class Batch {
public:
    // `upgrading`: the library still counts as the version before the table's.
    explicit Batch(Connection& conn, bool upgrading = false);
    void add(const QString& bookNo, const QString& title, const QString& author);
    void flush();

private:
    Connection& conn_;
    bool on_;
    // One row each: the term's code points and the book's place in books_,
    // packed so that plain integers sort as the index does.
    std::vector<std::uint64_t> pending_;
    std::vector<QString> books_;
    std::vector<std::uint64_t> one_; // the terms of the book being added
};

// The terms of every book again, in the caller's transaction when there is one.
void rebuild(Connection& conn);
// The terms of every book into the empty table: the upgrade's step, inside
// its transaction (while the library still counts as the version before).
void fill(Connection& conn);

// How far the table is from the books: terms missing and terms that no
// book has (or has twice). Reads only.
struct Drift {
    qint64 missing = 0, extra = 0;
    bool none() const { return missing == 0 && extra == 0; }
};
Drift compare(Connection& conn);

// The terms a search for `text` may look up: its pairs of neighbouring
// characters (the character itself when it is one), Latin letters small,
// each once. A term with a letter that has a case beyond Latin is left
// out, since the engine may count it equal to another letter (the server's
// ILIKE folds by its locale) that the terms keep apart. Empty: the search
// cannot be narrowed and reads every book.
QStringList queryTerms(const QString& text);

} // namespace searchterms
