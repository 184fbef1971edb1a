#include "holddesk.h"
#include "connection.h"
#include "rights.h"
#include "titles.h"

#include <algorithm>
#include <map>
#include "datatext.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(holddesk)
};
} // namespace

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

QString copiesLine(Connection& db, const QString& bookNo)
{
    QString copies = titles::copiesLine(db, bookNo);
    if (copies.isEmpty()) return {};
    // One statement for both counts of the book's title.
    int waiting = 0, kept = 0;
    {
        Statement st(db, u"select h.状态, count(*) from 预约 h join 书目复本 c on c.书目编号 = h.书目编号 "
                         "where c.书籍编号 = ? and h.状态 in (?, ?) group by h.状态"_data,
                     {bookNo, holds::kWaiting, holds::kReady});
        while (st.step()) (st.value(0).toString() == holds::kWaiting ? waiting : kept) = st.value(1).toInt();
    }
    // A kept copy stands on the 预约架, not to be lent: counted on the shelf, and said so.
    if (kept > 0) copies += Texts::tr("（其中 %1 册为预约保留）").arg(kept);
    if (waiting > 0) copies += u"　"_data + holds::waitingText(waiting);
    return copies;
}

QStringList keptFor(Connection& db, const QString& readerNo)
{
    QStringList out;
    Statement st(db, u"select t.书名, h.书籍编号 from 预约 h join 书目 t on t.书目编号 = h.书目编号 "
                     "where h.读者编号 = ? and h.状态 = ? order by h.预约编号"_data,
                 {readerNo, holds::kReady});
    while (st.step()) out << u"《"_data + st.value(0).toString() + u"》"_data + st.value(1).toString();
    return out;
}

holds::CancelResult cancel(Connection& db, qint64 holdId, const QDate& today)
{
    rights::require(db, rights::Action::CancelHold);
    return holds::cancel(db, holdId, today);
}

} // namespace holddesk
