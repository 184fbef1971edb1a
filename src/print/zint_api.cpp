#define LENDRA_LAZY_LOADER
#include "zint_api.h"

namespace lazylib {

const Zint& zint()
{
    // A throw leaves it unset: the next call tries again.
    static const Zint table = [] {
        Zint fns;
        const char* lib = LENDRA_ZINT_SONAME;
        LENDRA_ZINT_FUNCTIONS(LENDRA_LAZY_LOAD)
        return fns;
    }();
    return table;
}

} // namespace lazylib
