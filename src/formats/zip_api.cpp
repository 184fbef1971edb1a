/*
 * Builds the table of libzip functions; the macro has to precede the include, or their names would
 * be redirected.
 */
#define LENDRA_LAZY_LOADER
#include "zip_api.h"

namespace lazylib {

LENDRA_LAZY_TABLE(Zip, zip, LENDRA_ZIP_SONAME, LENDRA_ZIP_FUNCTIONS)

} // namespace lazylib
