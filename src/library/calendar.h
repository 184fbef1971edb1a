#pragma once
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class Connection;

// The school calendar: the days the library is closed (holidays, and the
// weekends when the library says so), kept in 系统设置. A due date never
// falls on a closed day: every loan and renewal takes its date from
// dueDate(), in its own transaction.
namespace calendar {

struct Period {
    QDate from, to; // both closed days, from <= to
    bool operator==(const Period&) const = default;
};

// "2027-01-20..2027-02-28" or one day "2027-05-01", separated by commas,
// semicolons, spaces or line breaks. Empty text: no closed day. nullopt
// with the Chinese reason in `why` when a piece does not read or is reversed.
std::optional<std::vector<Period>> parse(const QString& text, QString* why = nullptr);
// The periods as stored: sorted, one "起..止" (or one day) each, ";" between.
QString format(const std::vector<Period>& periods);

// The stored closed periods; a stored text that does not read counts as
// no closed period (the safe reading: a due date is never moved on a guess).
std::vector<Period> closedPeriods(Connection& db);
bool weekendsClosed(Connection& db);

// What the two settings say, read once, for many dates.
struct Closed {
    std::vector<Period> periods;
    bool weekends = false;
    bool isClosed(const QDate& d) const;
    // `d` itself when open, else the first open day after it. A calendar
    // closed for years on end gives up after ten years and keeps `d`.
    QDate nextOpen(const QDate& d) const;
    // The date `days` open days after `from` (from itself not counted).
    QDate addOpenDays(const QDate& from, int days) const;
};
Closed read(Connection& db);

// The due date of a loan or renewal made on `today` for `weeks` weeks.
QDate dueDate(Connection& db, const QDate& today, qint64 weeks);

} // namespace calendar

namespace calendar {

// Gives every open loan due within [from, to] the due date `onto`, in one
// transaction; returns how many loans it moved. Refused (DbError, nothing
// written): a reversed range, `onto` before `today`, `onto` a closed day.
int moveDueDates(Connection& db, const QDate& from, const QDate& to, const QDate& onto, const QDate& today);

} // namespace calendar
