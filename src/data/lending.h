#pragma once
#include "connection.h"

#include <QDate>
#include <QString>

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
};

struct LendResult {
    LendOutcome outcome = LendOutcome::Lent;
    qint64 loanNo = 0; // the new 借阅编号 when lent
    QDate due;         // the due date when lent
};

// Lends the book to the reader on the given day. Everything is read again
// inside the transaction, so a refusal writes nothing. A failure of the
// database throws DbError and leaves nothing written.
LendResult lend(Connection& db, const QString& bookNo, const QString& readerNo, const QDate& today);

struct ReturnResult {
    bool bookFound = false;   // the book's flag was set back to "否"
    bool readerFound = false; // the reader's count was lowered
};

// Takes back exactly the loan with this 借阅编号: deletes it, sets the
// book's flag to "否" and lowers the reader's count. A book or reader that
// no longer exists does not block the return. Throws DbError when the loan
// is gone (nothing is written then) or the database fails (rolled back).
ReturnResult returnLoan(Connection& db, qint64 loanNo);

} // namespace lending
