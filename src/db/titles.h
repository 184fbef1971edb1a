#pragma once
#include "openprobe.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>
#include "datatext.h"

class Connection;

// Titles over copies: a row of 书籍信息 is one copy; every copy belongs to
// exactly one title (书目) through 书目复本. Two books are copies of one
// title when (a) both have the same ISBN and the same 书名, or (b) neither
// has an ISBN and their 书名, 作者 and 出版社 are the same, each compared in
// its folded form (folded()). Everything else is a title of its own; the
// near misses are offered for review. Only books.h writes through this
// unit on a copy's behalf; the commands and the review screen call the
// title operations (merge, split) themselves.
namespace titles {

inline const QString kTitles = u"书目"_data;
inline const QString kLinks = u"书目复本"_data;
inline const QString kCopyDetails = u"复本详情"_data;

// Whether the open library has titles (an older one, open for a check, a
// backup or its upgrade, has not).
bool available(const Connection& conn);

// A text as the rule compares it: spaces at both ends dropped, full-width
// ASCII (and the ideographic space) as half-width, Latin letters small.
QString folded(const QString& text);
// The rule's key of a book or title (isbn13 empty when it has none).
QString key(const QString& isbn13, const QString& title, const QString& author, const QString& publisher);

struct Title {
    qint64 id = 0; // 书目编号
    QString title, author, publisher;
    QString year; // 出版年, as the source gives it ("2008", "19uu")
    QString isbn, callNumber, classNumber;
    int pages = 0;
    QString note;
};

// The one title whose key is this, or 0 when there is none or several.
qint64 findOne(Connection& conn, const QString& key);
// A new title; returns its number.
qint64 create(Connection& conn, const Title& t);
std::optional<Title> load(Connection& conn, qint64 id);
// Writes a title's fields (and its key) by its number.
void save(Connection& conn, const Title& t);
// The title of a copy, or 0.
qint64 titleOf(Connection& conn, const QString& bookNo);
// The title a new copy with these fields joins: the one the rule finds,
// else a new one made from them.
qint64 resolve(Connection& conn, const Title& fields);

// A title's copies by state (册数 = 在架 + 借出 + 注销).
struct Counts {
    int copies = 0, onShelf = 0, lent = 0, withdrawn = 0;
};
Counts countsOf(Connection& conn, qint64 id);
// "同书共 N 册，在架 M 册" for the book's title; empty without one.
QString copiesLine(Connection& conn, const QString& bookNo);
// The title's copies: number, on-loan flag, withdrawn, in number order.
struct Copy {
    QString no, onLoan;
    bool withdrawn = false;
};
std::vector<Copy> copiesOf(Connection& conn, qint64 id);

// The upgrade's fill: every book of the version before grouped by the rule,
// the details of 图书详情 split between the title and the copy.
void fill(Connection& conn);

// `lendra-admin titles`: every title with its counts, by number; `isbn`
// (13 digits) and `search` (in 书名 or 作者) narrow it when not empty.
struct Listed {
    Title t;
    Counts counts;
};
std::vector<Listed> list(Connection& conn, const QString& isbn13 = {}, const QString& search = {});
// The column names of the list, in order, and one title's cells.
QStringList listHeader();
QStringList listCells(const Listed& l);
// The list as CSV in UTF-8 (texts guarded against formulas; the file's writer adds the mark).
QByteArray toCsv(const std::vector<Listed>& rows);

// Sets of titles that may be one: the same ISBN under different 书名, the
// same 书名 and 作者 (folded) under different keys. A set kept apart
// (keepApart) is not offered again.
std::vector<std::vector<Title>> review(Connection& conn);
void keepApart(Connection& conn, const std::vector<qint64>& ids);

// Makes the later titles' copies copies of the first and removes the later
// titles; one transaction. Throws with nothing written on an unknown id,
// a title named twice or fewer than two.
void merge(Connection& conn, const std::vector<qint64>& ids);
// Makes the copy a title of its own (the old title's fields); returns its
// number. Throws when the book has no title or is its title's only copy.
qint64 split(Connection& conn, const QString& bookNo);

// What the check finds: books without a title, links to no book or no
// title, titles without copies that nothing keeps, stale keys. One line each
// kind, empty when all is well. Reads only.
QStringList problems(Connection& conn);
// What finds a book without a title or a link that names no book or no
// title (what problems() lists first): a file the program will not open
// until they are mended. None for a version without titles.
std::vector<OpenProbe> openProbes(int version);
// The same look through the connection (a server's open), in one statement.
bool linksBroken(Connection& conn);
// Mends what problems() finds, in the caller's transaction; one line per change.
QStringList repair(Connection& conn);

// Called by books.h only: the copy's link and its title's upkeep.
void linkCopy(Connection& conn, const QString& bookNo, qint64 titleId);
// After a copy's 书名, 作者 or 出版社 changed (stored already): the only copy
// renames its title; one of several moves to the title that fits, or a new one.
void copyRenamed(Connection& conn, const QString& bookNo);
void copyRenumbered(Connection& conn, const QString& oldNo, const QString& newNo);
// Before the copy's row goes: its link, and its title when it was the last
// copy, unless the loan history names the book (the title is then kept).
void copyRemoved(Connection& conn, const QString& bookNo);

} // namespace titles
