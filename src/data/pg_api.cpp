#define LENDRA_LAZY_LOADER
#include "pg_api.h"

namespace lazylib {

const Pq& pq()
{
    // A throw leaves it unset: the next call tries again.
    static const Pq table = [] {
        Pq fns;
        const char* lib = LENDRA_LIBPQ_SONAME;
        LENDRA_PQ_FUNCTIONS(LENDRA_LAZY_LOAD)
        return fns;
    }();
    return table;
}

} // namespace lazylib
