#pragma once
#include "connection.h"

#include <QString>
#include <optional>

// What a book has beyond its row in 书籍信息: its title's ISBN, 索书号 and
// pages (书目), its own price and note (复本详情). Written by books.h only.
namespace bookdetails {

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

// Whether the library's schema has the details (they come with version steps).
bool available();

// The book's details, or nothing when it has no title (or the schema has none).
std::optional<Details> load(Connection& conn, const QString& bookNo);

// Checks details typed on a screen: the ISBN through the one ISBN routine
// (normalised into out.isbn), the pages as a 16-bit number of at least 0,
// the texts by the shared text rule. Returns the first refusal, or empty.
struct Typed {
    QString isbn, callNumber, price, pages, note;
};
QString check(const Typed& typed, Details& out, QString* field = nullptr);

// Other books whose title carries this ISBN (several copies of a title are normal:
// this is a warning, never a refusal).
QStringList booksWithIsbn(Connection& conn, const QString& isbn13, const QString& exceptBookNo = {});

// The books that may be copies of the one being catalogued: those with
// this ISBN (when details are kept) or exactly this title, by number.
struct Copies {
    QStringList byIsbn, byTitle;
    bool empty() const { return byIsbn.isEmpty() && byTitle.isEmpty(); }
};
Copies copiesOf(Connection& conn, const QString& isbn13, const QString& title);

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
