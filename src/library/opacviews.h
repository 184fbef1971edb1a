#pragma once
#include <QDate>
#include <QString>
#include <optional>
#include <vector>
#include "datatext.h"

class Connection;

// What the readers' catalogue (lendra-opac) shows of the collection: titles
// and the state of their copies, never who holds a copy. Reads only; the
// copies withdrawn from the collection are left out, and a title with no
// other copy with them.
namespace opacviews {

// Opens the library of the working directory (lendra.mdb or the server
// that lendra.connection names) for reading only: the file read-only with
// writes switched off on the connection; a server in read-only
// transactions. Refuses a library of an older version (it is upgraded with
// lendra-admin upgrade, which the catalogue never does).
void openForReading(Connection& conn);
// Opens the same library for writing, for the one write the catalogue
// makes: a reader's own holds, placed and cancelled through holds.h. The
// holds it writes name the catalogue as their 经办. Throws DbError when the
// library has no holds or cannot be opened for writing.
void openForHolds(Connection& conn);
// The 经办 of the holds the catalogue places.
inline const QString kHoldsBy = u"读者查询网页"_data;

struct TitleLine {
    qint64 id = 0;
    QString title, author, publisher, callNumber, isbn, year;
    int copies = 0;     // not withdrawn
    int onShelf = 0;    // of those, not lent
    QString earliestDue; // the first due date of the lent ones (YYYY-MM-DD), when none is on the shelf
};

struct SearchPage {
    qint64 total = 0; // titles that match
    std::vector<TitleLine> titles;
};

// The titles whose 书名, 作者, 索书号 or ISBN contain `text` (the counter's
// contains-search: Latin letters in either case, every other character as
// itself; hyphens and spaces of an ISBN as typed are dropped), ordered by
// 书名; page `page` (from 0) of `perPage`. Empty for a text that is empty
// once trimmed.
SearchPage search(Connection& conn, const QString& text, int page, int perPage = 20);

struct CopyState {
    QString no;  // 书籍编号
    bool lent = false;
    QString due; // when lent: 应还日期 (empty when the loan row is missing)
};
struct TitleView {
    TitleLine line;
    QString classNumber, note;
    int pages = 0;
    std::vector<CopyState> copies; // in number order
};
// One title with its copies; nullopt when there is no such title or none
// of its copies is left in the collection.
std::optional<TitleView> title(Connection& conn, qint64 id);


// ---- a logged-in reader's own page

struct ReaderLoan {
    QString bookNo, title, lent, due; // dates YYYY-MM-DD
    bool overdue = false;             // due before today
};
struct PastLoan {
    QString bookNo, title, lent, returned;
};
struct ReaderHold {
    qint64 id = 0, titleId = 0;
    QString title, state; // 等待 or 到书
    QString placed;       // 预约日期, "YYYY-MM-DD HH:MM:SS"
    QString keptUntil;    // 到书: the day the copy is kept until
    int position = 0;     // 等待: the place in the title's queue, 1 for the first
};
struct ReaderView {
    QString no, name;
    std::vector<ReaderHold> holds; // open ones, oldest first (none before the library has holds)
    std::vector<ReaderLoan> loans; // by due date
    std::vector<PastLoan> past;    // newest first, at most `pastLimit`; anonymised rows name nobody and are not here
};
// The reader's own loans and history; nullopt when no reader has the number.
std::optional<ReaderView> reader(Connection& conn, const QString& readerNo, const QDate& today, int pastLimit = 100);
// The reader a hold is for; empty when there is no such hold.
QString holdReader(Connection& conn, qint64 holdId);

} // namespace opacviews
