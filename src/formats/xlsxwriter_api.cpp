/*
 * Builds the table of libxlsxwriter functions; the macro, set before the include, keeps the header
 * from redirecting their names.
 */
#define LENDRA_LAZY_LOADER
#include "xlsxwriter_api.h"

namespace lazylib {

LENDRA_LAZY_TABLE(XlsxWriter, xlsxwriter, LENDRA_XLSXWRITER_SONAME, LENDRA_XLSXWRITER_FUNCTIONS)

} // namespace lazylib
