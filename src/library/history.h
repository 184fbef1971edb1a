#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>
#include "datatext.h"

class Connection;

// Loan history: every ended loan is one row of 借阅历史, written by the
// return itself in its own transaction. While a loan is open, the account
// that lent it and its renewals are kept in 在借信息, keyed by 借阅编号; a
// loan without that row (lent before the library had it, or by another
// tool) counts as lent by nobody and never renewed.
namespace history {

// The tables, for callers that name them.
inline const QString kHistoryTable = u"借阅历史"_data;
inline const QString kOpenTable = u"在借信息"_data;
inline const QString kRenewalTable = u"续借记录"_data;

// A loan that ended because its book was withdrawn as lost has this mark
// before the account in 归还经办: the table has no column for how a loan
// ended, and its columns are what every export and older file knows. The
// statistics count such rows as losses, not returns.
inline const QString kLostMark = u"遗失："_data;
// 归还经办 of a loan that `account` ended by withdrawing its book as lost.
QString lostBy(const QString& account);
// The SQL condition (no values) that holds for the rows of such loans.
QString lostCondition();

// One row of 借阅历史, in its column order.
struct Row {
    qint64 loanNo = 0;
    QString readerNo, readerName, bookNo, title;
    QString lent, due, returned; // YYYY-MM-DD as stored
    int renewals = 0;
    QString lentBy, returnedBy;
    QStringList texts() const; // every column as shown
    bool lost() const { return returnedBy.startsWith(kLostMark); }
};
// The column names of 借阅历史, in order.
QStringList columns();

// --- written by the lending transactions (the caller holds the transaction)

// The new loan's side row: lent by `by`, no renewals yet.
void loanOpened(Connection& db, qint64 loanNo, const QString& by);
// The loan as it was just deleted from 借阅信息 (dates as stored): its
// history row, with the side row's account and renewals, which goes.
struct Ended {
    qint64 loanNo = 0;
    QString readerNo, readerName, bookNo, title, lent, due;
};
void loanEnded(Connection& db, const Ended& loan, const QDate& returned, const QString& by);
// The renewals recorded for an open loan so far.
int renewalsOf(Connection& db, qint64 loanNo);
// One renewal: raises the count (only while it is below `limit`, which
// keeps two desks from both taking the last renewal) and writes its row of
// 续借记录. False, with nothing written, when the count had reached it.
bool recordRenewal(Connection& db, qint64 loanNo, const QDate& day, const QString& oldDue, const QString& newDue,
                   const QString& by, int limit);

// --- read and kept by the history screen, lendra-admin and the start

struct Filter {
    QString readerNo; // exactly this reader (empty: any)
    QString bookNo;   // exactly this book (empty: any)
    QDate from, to;   // 借书日期 within, both ends included (invalid: open)
};
// The rows that match, newest loan first; at most `limit` (< 0: all).
std::vector<Row> find(Connection& db, const Filter& filter, int limit = -1);
// How many rows match.
qint64 count(Connection& db, const Filter& filter);

// The rows as CSV (UTF-8, no byte order mark; exchange::writeFile adds it),
// a header line first, texts guarded as every export guards them.
QByteArray toCsv(const std::vector<Row>& rows);

// Blanks 读者编号 and 读者姓名 of the rows returned before `day`; returns
// how many rows it changed. Rows already blank are left alone.
int anonymizeBefore(Connection& db, const QDate& day);
// How many rows anonymizeBefore would change, changing nothing.
qint64 countAnonymizable(Connection& db, const QDate& day);
// When 借阅历史保留天数 is set: blanks the readers of the rows returned
// more than that many days before `today`, in one transaction; returns the
// rows changed (0 when the setting is empty).
int applyRetention(Connection& db, const QDate& today);

} // namespace history
