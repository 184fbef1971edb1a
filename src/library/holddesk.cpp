#include "holddesk.h"
#include "rights.h"

#include <algorithm>
#include <map>

namespace holddesk {

std::vector<TitleQueue> titles(Connection& db)
{
    // The open holds are few (a reader has at most 最多预约数): counted here
    // from the one list rather than a query of their own.
    std::map<qint64, TitleQueue> by;
    for (const QString& state : {holds::kWaiting, holds::kReady})
        for (const holds::Hold& h : holds::list(db, state)) {
            TitleQueue& t = by[h.titleId];
            t.titleId = h.titleId;
            t.title = h.title;
            ++(state == holds::kWaiting ? t.waiting : t.kept);
        }
    std::vector<TitleQueue> out;
    out.reserve(by.size());
    for (auto& [id, t] : by) out.push_back(std::move(t));
    std::stable_sort(out.begin(), out.end(), [](const TitleQueue& a, const TitleQueue& b) { return a.title < b.title; });
    return out;
}

holds::CancelResult cancel(Connection& db, qint64 holdId, const QDate& today)
{
    rights::require(db, rights::Action::CancelHold);
    return holds::cancel(db, holdId, today);
}

} // namespace holddesk
