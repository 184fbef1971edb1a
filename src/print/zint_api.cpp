/*
 * Defining this first keeps the header from redirecting libzint's names here.
 */
#define LENDRA_LAZY_LOADER
#include "zint_api.h"

namespace lazylib {

LENDRA_LAZY_TABLE(Zint, zint, LENDRA_ZINT_SONAME, LENDRA_ZINT_FUNCTIONS)

} // namespace lazylib
