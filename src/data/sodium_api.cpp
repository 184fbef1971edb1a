#define LENDRA_LAZY_LOADER
#include "sodium_api.h"

namespace lazylib {

const Sodium& sodium()
{
    // A throw leaves it unset: the next call tries again.
    static const Sodium table = [] {
        Sodium fns;
        const char* lib = LENDRA_SODIUM_SONAME;
        LENDRA_SODIUM_FUNCTIONS(LENDRA_LAZY_LOAD)
        return fns;
    }();
    return table;
}

} // namespace lazylib
