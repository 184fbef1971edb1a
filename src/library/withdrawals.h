#pragma once
#include "lending.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>
#include "datatext.h"

class Connection;

// Withdrawn books (图书注销): a book that is lost, damaged or weeded stays
// in the catalogue but can no longer be lent. One row per withdrawn book;
// undoing the withdrawal removes it.
namespace withdrawals {

inline const QString kTable = u"图书注销"_data;
inline const QString kLost = u"遗失"_data;

// 遗失, 损坏, 剔除.
const QStringList& reasons();

struct Withdrawal {
    QString bookNo, reason, date, by, note;
};
// The withdrawal of the book with exactly this number, or nullopt.
std::optional<Withdrawal> find(Connection& db, const QString& bookNo);
// "状态：已注销（原因，日期）" for a screen's details, empty for none.
QString describe(const std::optional<Withdrawal>& w);
// Every withdrawn book with its title now (empty when the book's row is
// gone), newest withdrawal first, then by number.
struct Listed {
    Withdrawal w;
    QString title;
};
std::vector<Listed> list(Connection& db);

// The reason a book is withdrawn for, or an empty string.
QString reasonOf(Connection& db, const QString& bookNo);

// "该书已注销（原因），不能借出".
QString lendRefusal(const QString& reason);

struct Result {
    QString title;                             // the book's 书名
    std::optional<lending::BookReturn> ended; // the loan a 遗失 ended
};
// Withdraws the book on `today` by the connection's user, in one
// transaction. A lent book can only be withdrawn as 遗失: that ends its
// loan as a return does (history row, flag and count in step). Throws
// DbError with a Chinese message, nothing written, for an unknown reason,
// a missing book, a book withdrawn already, a lent book with another
// reason, or a note the text rules refuse.
Result withdraw(Connection& db, const QString& bookNo, const QString& reason, const QString& note,
                const QDate& today = QDate::currentDate());
// The same inside the caller's transaction.
// `locks`: the caller's, when it has locked rows before in this transaction.
Result withdrawIn(Connection& db, const QString& bookNo, const QString& reason, const QString& note,
                  const QDate& today, lockorder::Locks* locks = nullptr);
// Removes the withdrawal; throws DbError when the book has none.
void undo(Connection& db, const QString& bookNo);

} // namespace withdrawals
