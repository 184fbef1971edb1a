/*
 * Leaves the function names unredirected here, then expands both function lists into tables.
 */
#define LENDRA_LAZY_LOADER
#include "yaz_api.h"

namespace lazylib {

LENDRA_LAZY_TABLE(Yaz, yaz, LENDRA_YAZ_SONAME, LENDRA_YAZ_FUNCTIONS)
LENDRA_LAZY_TABLE(Xml, xml, LENDRA_XML2_SONAME, LENDRA_XML_FUNCTIONS)

} // namespace lazylib
