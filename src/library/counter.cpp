/*
 * Turns one scanned number into a complete answer: the lending call runs first, and its outcome
 * decides which follow-up lookups fill the answer. Fields that do not apply to the outcome keep
 * their defaults.
 */
#include "counter.h"
#include "bookdetails.h"
#include "holddesk.h"
#include "datatext.h"

namespace counter {

QString details(Connection& db, const QString& bookNo)
{
    QStringList parts{bookdetails::describe(bookdetails::load(db, bookNo)), holddesk::copiesLine(db, bookNo)};
    // An empty QString equals a null one, so a missing half of either kind is dropped and the join
    // leaves no stray separator.
    parts.removeAll(QString());
    return parts.join(u"　"_data);
}

namespace {
std::optional<lending::ReaderCard> cardInsteadOfBook(Connection& db, const QString& number)
{
    // A number that names a book is never reported as a card, even if a reader has the same
    // number.
    return lending::bookExists(db, number) ? std::nullopt : lending::findReader(db, number);
}
} // namespace

LendAnswer lend(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today)
{
    LendAnswer a;
    a.result = lending::lend(db, bookNo, readerNo, today);
    using lending::LendOutcome;
    switch (a.result.outcome) {
    case LendOutcome::Lent:
        a.reader = lending::findReader(db, readerNo);
        a.details = details(db, bookNo);
        break;
    case LendOutcome::QuotaFull:
        a.reader = lending::findReader(db, readerNo);
        break;
    case LendOutcome::AlreadyLent:
        a.holder = lending::loanOfBook(db, bookNo);
        break;
    case LendOutcome::NoBook:
        a.cardScanned = lending::findReader(db, bookNo);
        break;
    case LendOutcome::Overdue:
        a.cardScanned = cardInsteadOfBook(db, bookNo);
        break;
    // With no default label, a compiler can warn here when an outcome is added.
    case LendOutcome::NoReader:
    case LendOutcome::NoCategory:
    case LendOutcome::Withdrawn:
    case LendOutcome::KeptForOther:
        break;
    }
    return a;
}

ReturnAnswer giveBack(Connection& db, const QString& bookNo, const QDate& today)
{
    ReturnAnswer a;
    a.back = lending::returnBook(db, bookNo, today);
    if (!a.back) {
        a.bookKnown = lending::bookExists(db, bookNo);
        if (!a.bookKnown) a.cardScanned = lending::findReader(db, bookNo);
        return a;
    }
    // The caller gives no reader number; it is known only from the loan just closed.
    a.reader = lending::findReader(db, a.back->loan.readerNo);
    a.details = details(db, a.back->loan.bookNo);
    return a;
}

} // namespace counter
