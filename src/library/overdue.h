#pragma once
#include "connection.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

// The loans whose due date has passed.
namespace overdue {

struct Loan {
    QString readerNo, readerName, phone, bookNo, title;
    QString lent, due; // YYYY-MM-DD
    int daysLate = 0;
    QString unit; // 工作单位 (a school's class)
};

// Loans due before `today`, most overdue first, with the reader's name,
// phone and 工作单位; a loan whose reader row is gone keeps the name stored in the loan.
std::vector<Loan> list(Connection& conn, const QDate& today);

// The columns of the list, for the grid and the CSV; 工作单位 came last,
// after 逾期天数, so scripts reading the columns by position keep working.
const QStringList& columns();
QStringList fields(const Loan& loan);

// The list as UTF-8 CSV (header, rows, CRLF, formula guard).
QByteArray toCsv(const std::vector<Loan>& loans);

// One notice per reader: the reader's loans, in the order of the list.
struct Notice {
    QString readerNo, readerName, phone, unit;
    std::vector<Loan> loans;
};
std::vector<Notice> notices(const std::vector<Loan>& loans);

} // namespace overdue
