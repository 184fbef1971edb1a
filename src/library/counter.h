#pragma once
#include "lending.h"

#include <QDate>
#include <QString>
#include <optional>

// One scan of a book at the counter, answered by one call: the loan's or
// the return's outcome and everything the counter says about it, so that
// the screen renders the answer instead of asking the library again.
namespace counter {

struct LendAnswer {
    lending::LendResult result;
    // AlreadyLent: who holds the book (when its loan is still there).
    std::optional<lending::Loan> holder;
    // NoBook, and Overdue (refused before the book was looked at): the
    // reader the number names, when it names one and no book: the next
    // reader's card, scanned where a book was expected.
    std::optional<lending::ReaderCard> cardScanned;
    // Lent, QuotaFull: the reader as the transaction left them.
    std::optional<lending::ReaderCard> reader;
    // Lent: the book's details line.
    QString details;
};
LendAnswer lend(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today);

struct ReturnAnswer {
    std::optional<lending::BookReturn> back; // nullopt: the book had no loan, nothing written
    // No loan: whether the number names a book, and else the reader it
    // names, if any (a reader's card scanned in the book box).
    bool bookKnown = false;
    std::optional<lending::ReaderCard> cardScanned;
    // Returned: the loan's reader as the return left them, and the book's details line.
    std::optional<lending::ReaderCard> reader;
    QString details;
};
ReturnAnswer giveBack(Connection& db, const QString& bookNo, const QDate& today);

// The book's details line as the counter shows it: the details, then the
// title's copies and holds (holddesk::copiesLine).
QString details(Connection& db, const QString& bookNo);

} // namespace counter
