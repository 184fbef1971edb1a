#pragma once
// libzint, opened when the first barcode is drawn (see lazylib.h). Include
// instead of <zint.h>; every function called is listed here.
#include "lazylib.h"

#include <zint.h>

#define LENDRA_ZINT_FUNCTIONS(X) \
    X(ZBarcode_Create) X(ZBarcode_Delete) X(ZBarcode_Encode) X(ZBarcode_Encode_and_Buffer_Vector)

namespace lazylib {
struct Zint {
    LENDRA_ZINT_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
// The table, filled on the first call; throws DbError when libzint is missing.
const Zint& zint();
} // namespace lazylib

#ifndef LENDRA_LAZY_LOADER
#define ZBarcode_Create (::lazylib::zint().ZBarcode_Create)
#define ZBarcode_Delete (::lazylib::zint().ZBarcode_Delete)
#define ZBarcode_Encode (::lazylib::zint().ZBarcode_Encode)
#define ZBarcode_Encode_and_Buffer_Vector (::lazylib::zint().ZBarcode_Encode_and_Buffer_Vector)
#endif
