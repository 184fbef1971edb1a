#pragma once
#include "connection.h"
#include "holds.h"

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace lockorder {
class Locks;
}

// The writes of one loan and of one return. Each runs as one transaction:
// the loan row, the book's on-loan flag and the reader's count change
// together or not at all. The screens turn the outcomes into messages.
namespace lending {

enum class LendOutcome {
    Lent,
    NoReader,    // the reader number names no reader
    NoCategory,  // the reader's category names no reader category
    NoBook,      // the book is no longer in the catalogue
    AlreadyLent, // the book's flag is "是"
    QuotaFull,   // the reader holds as many books as the category allows
    Overdue,     // the reader keeps a book past its due date, and 逾期时禁止借书 is "是"
    Withdrawn,   // the book is withdrawn (图书注销); LendResult::reason says why
    KeptForOther, // the copy is kept for another reader's hold; LendResult::keptFor names them
};

struct LendResult {
    LendOutcome outcome = LendOutcome::Lent;
    qint64 loanNo = 0; // the new 借阅编号 when lent
    QDate due;         // the due date when lent
    QString title;     // the lent book's 书名 when lent
    qint64 overdue = 0; // the reader's overdue loans when refused as Overdue
    QString reason;    // the 注销原因 when withdrawn
    // KeptForOther: who the copy is kept for ("该书已为 R002 李四 预约保留").
    QString keptForNo, keptForName;
    // Lent: the copy was kept for this reader, whose hold ended as 已取.
    bool holdCollected = false;
};

// Lends the book to the reader on the given day. Everything is read again
// inside the transaction, so a refusal writes nothing. A failure of the
// database throws DbError and leaves nothing written.
LendResult lend(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today);

// The refusal that every lending screen shows in the same words: for a
// missing category, a lent book and a full quota; empty for the others,
// which each screen words for its own way of choosing.
QString refusalText(LendOutcome outcome);
// The same, and for a withdrawn book "该书已注销（原因），不能借出".
QString refusalText(const LendResult& result);

struct ReturnResult {
    bool bookFound = false;   // the book's flag was set back to "否"
    bool readerFound = false; // the reader's count was lowered
    // The copy is now kept for the first waiting hold of its title (in the
    // return's transaction); trapText says what the desk says.
    std::optional<holds::Trap> trap;
};

// Takes back exactly the loan with this 借阅编号: deletes it, sets the
// book's flag to "否" and lowers the reader's count. A book or reader that
// no longer exists does not block the return. Throws DbError when the loan
// is gone (nothing is written then) or the database fails (rolled back).
// The loan's row of 借阅历史 is written in the same transaction, returned
// on `today` by the connection's user.
ReturnResult returnLoan(Connection& db, qint64 loanNo, const QDate& today = QDate::currentDate());

// One loan row, as the counter shows it.
struct Loan {
    qint64 loanNo = 0;
    QString readerNo, readerName, bookNo, title;
    QDate lent, due;
    // Whole days past the due date on `today`; 0 when not overdue.
    int overdueDays(const QDate& today) const;
};

// A reader as the counter shows one: quota is empty when the reader's
// category names no reader category.
struct ReaderCard {
    QString no, name, category;
    qint16 held = 0;
    std::optional<qint16> quota;
    std::vector<Loan> loans; // oldest first
};
// The reader with exactly this number and the reader's loans, read by one
// statement (so from one snapshot, the count beside the loans it counts),
// or nullopt.
std::optional<ReaderCard> findReader(Connection& db, const QString& readerNo);
// Whether a book with exactly this number is in the catalogue.
bool bookExists(Connection& db, const QString& bookNo);
// The loan of the book with exactly this number (the oldest when it has
// several), or nullopt: whom to ask for a book that is out.
std::optional<Loan> loanOfBook(Connection& db, const QString& bookNo);

struct BookReturn {
    Loan loan;          // as it was before the return
    ReturnResult facts; // which of the book and the reader were updated
};
// Takes back the loan of this book, whoever holds it (the oldest one when
// the book has several), as returnLoan does, in one transaction. Returns
// nullopt when the book has no loan (nothing is written then).
std::optional<BookReturn> returnBook(Connection& db, const QString& bookNo, const QDate& today = QDate::currentDate());
// The same inside the caller's transaction (a withdrawal as 遗失, a
// stocktake's return of a book found on the shelf).
// With `lost`, the history row says the loan ended because the book was
// lost (history::lostBy), not returned.
// `locks`: the caller's, when it has locked rows before in this transaction.
std::optional<BookReturn> endLoanOfBook(Connection& db, const QString& bookNo, const QDate& today, bool lost = false,
                                        lockorder::Locks* locks = nullptr);

enum class RenewOutcome {
    Renewed,
    Overdue,       // past its due date: the book comes back first
    NothingToGain, // the new due date would not be later than the current one
    NoReader,      // the loan's reader number names no reader
    NoCategory,    // the reader's category names no reader category
    LimitReached,  // renewed 最多续借次数 times already
};

struct RenewResult {
    RenewOutcome outcome = RenewOutcome::Renewed;
    Loan loan;   // as read inside the transaction, before the change
    QDate due;   // the new due date when renewed
    int renewals = 0; // the loan's renewals before this one
};

// "《书名》已续借 N 次，不能再续借" for a loan that reached the limit.
QString limitText(const RenewResult& r);

// Moves the loan's due date to today plus the loan period of the reader's
// category. Everything is read again inside the transaction, so a refusal
// writes nothing. Throws DbError when the loan is gone (nothing written)
// or the database fails (rolled back). A renewal is counted and recorded
// in 续借记录; a loan renewed 最多续借次数 times is refused.
RenewResult renew(Connection& db, qint64 loanNo, const QDate& today);

} // namespace lending
