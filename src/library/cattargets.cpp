/*
 * Reads the copy-cataloguing targets from the library's settings and has z3950 parse them.
 */
#include "cattargets.h"
#include "settings.h"

namespace cattargets {

QString stored(Connection& conn) { return settings::value(conn, settings::kCatalogueTargets); }

std::vector<z3950::Target> load(Connection& conn) { return z3950::parseTargets(stored(conn)); }

} // namespace cattargets
