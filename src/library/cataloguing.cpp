#include "cataloguing.h"
#include "rights.h"
#include "titles.h"

namespace cataloguing {

qint64 save(Connection& db, const QVariantList& row, const books::Extra& extra)
{
    rights::require(db, rights::Action::Catalogue);
    return books::add(db, row, extra);
}

void mergeTitles(Connection& db, const std::vector<qint64>& ids)
{
    rights::require(db, rights::Action::MergeTitles);
    titles::merge(db, ids);
}

qint64 splitCopy(Connection& db, const QString& bookNo)
{
    rights::require(db, rights::Action::MergeTitles);
    return titles::split(db, bookNo);
}

void keepTitlesApart(Connection& db, const std::vector<qint64>& ids)
{
    rights::require(db, rights::Action::MergeTitles);
    titles::keepApart(db, ids);
}

} // namespace cataloguing
