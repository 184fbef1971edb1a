/*
 * Defines the libpq table; set before the include, this keeps the PQ macros out.
 */
#define LENDRA_LAZY_LOADER
#include "pg_api.h"

namespace lazylib {

LENDRA_LAZY_TABLE(Pq, pq, LENDRA_LIBPQ_SONAME, LENDRA_PQ_FUNCTIONS)

} // namespace lazylib
