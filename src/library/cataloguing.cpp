#include "cataloguing.h"
#include "rights.h"

namespace cataloguing {

qint64 save(Connection& db, const QVariantList& row, const books::Extra& extra)
{
    rights::require(db, rights::Action::Catalogue);
    return books::add(db, row, extra);
}

} // namespace cataloguing
