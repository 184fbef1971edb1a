#pragma once
#include "connection.h"

#include <QString>
#include <optional>

// 图书详情: what a book has beyond its row in 书籍信息 (ISBN, 索书号, price,
// pages, a note), one row per book number, deleted with its book.
namespace bookdetails {

inline const QString kTable = QStringLiteral("图书详情");

struct Details {
    QString isbn;       // 13 digits, normalised, or empty
    QString callNumber; // 索书号
    QString price;      // as printed, e.g. "CNY45.00"
    int pages = 0;      // 0: not known
    QString note;
    bool empty() const { return isbn.isEmpty() && callNumber.isEmpty() && price.isEmpty() && pages == 0 && note.isEmpty(); }
};

// The details as one line for a screen ("ISBN 978…　索书号 I242　…"),
// empty when there are none.
QString describe(const std::optional<Details>& d);

// Whether the library's schema has the table (it comes with a version step).
bool available();

// The book's details, or nothing when it has none (or the schema has no table).
std::optional<Details> load(Connection& conn, const QString& bookNo);

// Checks details typed on a screen: the ISBN through the one ISBN routine
// (normalised into out.isbn), the pages as a 16-bit number of at least 0,
// the texts by the shared text rule. Returns the first refusal, or empty.
struct Typed {
    QString isbn, callNumber, price, pages, note;
};
QString check(const Typed& typed, Details& out, QString* field = nullptr);

// Writes the book's details (replacing what it had), inside the caller's
// transaction when there is one.
void save(Connection& conn, const QString& bookNo, const Details& d);

// Removes the book's details; called wherever a book is deleted, on both
// engines (a library has no foreign keys or triggers to do it).
void removeFor(Connection& conn, const QString& bookNo);
// Moves a book's details to its new number when the number is changed.
void renumber(Connection& conn, const QString& oldNo, const QString& newNo);

// Other books that carry this ISBN (several copies of a title are normal:
// this is a warning, never a refusal).
QStringList booksWithIsbn(Connection& conn, const QString& isbn13, const QString& exceptBookNo = {});

// The next free book number: `prefix` followed by six digits, after the
// largest number of that form in 书籍信息. Throws when the six digits run out.
QString nextNumber(Connection& conn, const QString& prefix);
// The same over a set of numbers already read.
QString nextNumber(const QStringList& numbers, const QString& prefix);
// The six digits of `no` when it is `prefix` and six digits, else -1.
int numberOf(const QString& no, const QString& prefix);
// `prefix` and n as six digits; throws when n does not fit.
QString numbered(const QString& prefix, int n);

} // namespace bookdetails
