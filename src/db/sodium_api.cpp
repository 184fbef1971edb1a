/*
 * Builds libsodium's lazy table; defining this before the include keeps the redirecting macros
 * out.
 */
#define LENDRA_LAZY_LOADER
#include "sodium_api.h"

namespace lazylib {

LENDRA_LAZY_TABLE(Sodium, sodium, LENDRA_SODIUM_SONAME, LENDRA_SODIUM_FUNCTIONS)

} // namespace lazylib
