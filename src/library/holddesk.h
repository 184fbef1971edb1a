#pragma once
#include "holds.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

class Connection;

// What the desk's 预约 screen needs of the holds beyond holds.h: the titles
// that have a queue, to pick one from, and the cancel that the account's
// right allows (the tools carry no right and cancel through holds.h).
namespace holddesk {

// A title with open holds (等待 or 到书).
struct TitleQueue {
    qint64 titleId = 0;
    QString title;
    int waiting = 0; // 等待
    int kept = 0;    // 到书: copies on the 预约架 for it
};
// Every title with an open hold, by 书名 (then number).
std::vector<TitleQueue> titles(Connection& db);

// The book's title's copies and holds as the desk shows them: "同书共 2 册，
// 在架 1 册（其中 1 册为预约保留）　预约 3 人"; the parts without a count left out,
// empty for a book without a title.
QString copiesLine(Connection& db, const QString& bookNo);

// The copies kept for the reader on the 预约架 as the counter names them,
// oldest hold first: "《红楼梦》WX001".
QStringList keptFor(Connection& db, const QString& readerNo);

// holds::cancel, refused (DbError, nothing written) when the connection's
// right may not cancel a hold.
holds::CancelResult cancel(Connection& db, qint64 holdId, const QDate& today = QDate::currentDate());

} // namespace holddesk
