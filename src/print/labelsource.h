#pragma once
#include "connection.h"
#include "labels.h"

#include <QDate>
#include <QStringList>
#include <optional>
#include <vector>

// Which books or readers a run prints, read from the library.
namespace labelsource {

// Any combination narrows the choice; none at all chooses everything.
struct Choice {
    QString from, to;            // number range, inclusive, compared as text
    QString category;            // 类别 of a book, 读者类别 of a reader
    QString unit;                // 工作单位 (a class) of a reader (readers only)
    std::optional<QDate> since;  // books registered on or after (books only)
    QStringList numbers;         // a list, as pasted or scanned; empty for no list
    bool skipUnknown = false;    // print the rest when the list names unknown numbers
    bool shelfOrder = false;     // books in shelf order of their call numbers, not by number
};

struct Selection {
    std::vector<labels::Label> labels; // by number
    QStringList unknown;               // listed numbers that are in no row
};

// The books of `choice`, by 书籍编号 (or in shelf order: call numbers as
// the shelves order them, numbers after that), as labels headed with `library`.
// Throws DbError when the list names unknown numbers (unless skipUnknown),
// or when nothing is chosen.
Selection books(Connection& conn, const Choice& choice, const QString& library);
// The same for readers, as cards.
Selection readers(Connection& conn, const Choice& choice, const QString& library);

// The numbers of a pasted or scanned list: one a line (commas, tabs and
// semicolons separate too), spaces around them dropped, each once.
QStringList parseNumbers(const QString& text);

} // namespace labelsource
