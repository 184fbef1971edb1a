#define LENDRA_LAZY_LOADER
#include "yaz_api.h"

namespace lazylib {

// A throw leaves a table unset: the next call tries again.
const Yaz& yaz()
{
    static const Yaz table = [] {
        Yaz fns;
        const char* lib = LENDRA_YAZ_SONAME;
        LENDRA_YAZ_FUNCTIONS(LENDRA_LAZY_LOAD)
        return fns;
    }();
    return table;
}

const Xml& xml()
{
    static const Xml table = [] {
        Xml fns;
        const char* lib = LENDRA_XML2_SONAME;
        LENDRA_XML_FUNCTIONS(LENDRA_LAZY_LOAD)
        return fns;
    }();
    return table;
}

} // namespace lazylib
