/*
 * Turns the closed-day text in the settings into sorted date ranges and works out dates that avoid
 * them. A due date flows from read(), which loads both settings into a Closed, through nextOpen(),
 * which walks forward a day at a time asking isClosed(). Nothing is cached between calls, so a
 * changed setting counts from the next read. moveDueDates() is the one function here that writes,
 * and it checks its target day against the same rules.
 */
#include "calendar.h"
#include "settings.h"
#include "values.h"
#include "connection.h"
#include "dberror.h"

#include <QRegularExpression>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(calendar)
};
} // namespace

namespace calendar {

std::optional<std::vector<Period>> parse(const QString& text, QString* why)
{
    std::vector<Period> out;
    static const QRegularExpression separators(Texts::tr("[,;，；、\\s]+"));
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype dots = piece.indexOf(u".."_s);
        // A piece without ".." serves as both ends, so "2027-05-01" becomes a period of one day.
        const QString a = dots < 0 ? piece : piece.left(dots);
        const QString b = dots < 0 ? piece : piece.mid(dots + 2);
        const std::optional<QDate> from = values::parseDate(a), to = values::parseDate(b);
        if (!from || !to) {
            if (why) *why = Texts::tr("“%1”不是日期或“起..止”（如 2027-01-20..2027-02-28）").arg(piece);
            return std::nullopt;
        }
        if (*to < *from) {
            if (why) *why = Texts::tr("“%1”的结束日期早于开始日期").arg(piece);
            return std::nullopt;
        }
        out.push_back({*from, *to});
    }
    // Sorted but not merged: overlapping or repeated periods stay separate, which isClosed()
    // tolerates because one match is enough.
    std::sort(out.begin(), out.end(), [](const Period& x, const Period& y) {
        return x.from < y.from || (x.from == y.from && x.to < y.to);
    });
    return out;
}

QString format(const std::vector<Period>& periods)
{
    std::vector<Period> sorted = periods;
    std::sort(sorted.begin(), sorted.end(), [](const Period& x, const Period& y) {
        return x.from < y.from || (x.from == y.from && x.to < y.to);
    });
    QStringList parts;
    for (const Period& p : sorted)
        parts << (p.from == p.to ? values::formatDate(p.from)
                                 : values::formatDate(p.from) + u".."_s + values::formatDate(p.to));
    return parts.join(u';');
}

std::vector<Period> closedPeriods(Connection& db)
{
    return parse(settings::value(db, settings::kClosedDays)).value_or(std::vector<Period>{});
}

bool weekendsClosed(Connection& db) { return values::trimSpaces(settings::value(db, settings::kWeekendsClosed)) == u"是"_data; }

// A setting with no row keeps its default: no periods, weekends open.
Closed read(Connection& db)
{
    // One statement for both, as it runs inside every loan and renewal.
    Closed c;
    Statement st(db, u"select 名称, 值 from 系统设置 where 名称 in (?, ?)"_data,
                 {settings::kClosedDays, settings::kWeekendsClosed});
    while (st.step()) {
        const QString name = st.value(0).toString(), value = st.value(1).toString();
        if (name == settings::kClosedDays) c.periods = parse(value).value_or(std::vector<Period>{});
        else c.weekends = values::trimSpaces(value) == u"是"_data;
    }
    return c;
}

bool Closed::isClosed(const QDate& d) const
{
    // Qt numbers Monday 1 to Sunday 7, so 6 and above is the weekend.
    if (weekends && d.dayOfWeek() >= 6) return true;
    for (const Period& p : periods)
        if (d >= p.from && d <= p.to) return true;
    return false;
}

QDate Closed::nextOpen(const QDate& d) const
{
    QDate day = d;
    for (int i = 0; i < 3660 && day.isValid(); ++i, day = day.addDays(1))
        if (!isClosed(day)) return day;
    return d;
}

// Steps from open day to open day. With weekends closed, 3 days from a Friday gives Wednesday:
// Monday, Tuesday, Wednesday. Zero or negative `days` returns `from`, even when it is closed.
QDate Closed::addOpenDays(const QDate& from, int days) const
{
    QDate day = from;
    for (int left = days; left > 0;) {
        const QDate next = nextOpen(day.addDays(1));
        // Without a valid later date, falls back to plain calendar days.
        if (!next.isValid() || next <= day) return from.addDays(days);
        day = next;
        --left;
    }
    return day;
}


QDate dueDate(Connection& db, const QDate& today, qint64 weeks)
{
    // For example, two weeks from 2027-01-06 is 2027-01-20; with 2027-01-20..2027-02-28 closed,
    // the loan falls due on 2027-03-01.
    const QDate due = today.addDays(7 * weeks);
    const Closed closed = read(db);
    if (closed.periods.empty() && !closed.weekends) return due;
    return closed.nextOpen(due);
}

} // namespace calendar

namespace calendar {

int moveDueDates(Connection& db, const QDate& from, const QDate& to, const QDate& onto, const QDate& today)
{
    if (to < from)
        throw DbError(Texts::tr("日期范围 %1..%2 的结束日期早于开始日期").arg(values::formatDate(from), values::formatDate(to)));
    if (onto < today)
        throw DbError(Texts::tr("新的应还日期 %1 早于今天 %2").arg(values::formatDate(onto), values::formatDate(today)));
    Transaction tx(db);
    // Read inside the transaction, so the calendar check and the update belong to the same unit of
    // work.
    if (read(db).isClosed(onto)) throw DbError(Texts::tr("新的应还日期 %1 是闭馆日").arg(values::formatDate(onto)));
    // Both bounds are inclusive. Loans already due on `onto` are counted too when it lies within
    // the range.
    Statement st(db, u"update 借阅信息 set 应还日期 = ? where 应还日期 >= ? and 应还日期 <= ?"_data,
                 {values::formatDate(onto), values::formatDate(from), values::formatDate(to)});
    st.step();
    const int n = st.changes();
    tx.commit();
    return n;
}

} // namespace calendar
