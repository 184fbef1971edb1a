#pragma once
#include "connection.h"
#include "z3950.h"

#include <vector>

// The catalogues that copy cataloguing searches: kept in the library's
// settings under 编目目标, separated by ";" ("host:port/database syntax
// flavour encoding"). None are built in.
namespace cattargets {

// The stored lines (empty when there are none, or no settings table yet).
QString stored(Connection& conn);
// The stored targets; throws DbError naming a line that cannot be read.
std::vector<z3950::Target> load(Connection& conn);

} // namespace cattargets
