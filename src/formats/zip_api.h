#pragma once
// libzip, opened when a spreadsheet (.xlsx) is first read (see lazylib.h):
// no start pays for it. Include instead of <zip.h>; every function called
// is listed here.
#include "lazylib.h"

#include <zip.h>

#define LENDRA_ZIP_FUNCTIONS(X)                                                                                    \
    X(zip_error_init) X(zip_error_fini) X(zip_error_strerror) X(zip_source_buffer_create) X(zip_source_free)        \
    X(zip_open_from_source) X(zip_discard) X(zip_name_locate) X(zip_fopen_index) X(zip_fread) X(zip_fclose)

namespace lazylib {
struct Zip {
    LENDRA_ZIP_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
// The table, filled on the first call; throws DbError when libzip is missing.
const Zip& zip();
} // namespace lazylib

#ifndef LENDRA_LAZY_LOADER
#define zip_error_init (::lazylib::zip().zip_error_init)
#define zip_error_fini (::lazylib::zip().zip_error_fini)
#define zip_error_strerror (::lazylib::zip().zip_error_strerror)
#define zip_source_buffer_create (::lazylib::zip().zip_source_buffer_create)
#define zip_source_free (::lazylib::zip().zip_source_free)
#define zip_open_from_source (::lazylib::zip().zip_open_from_source)
#define zip_discard (::lazylib::zip().zip_discard)
#define zip_name_locate (::lazylib::zip().zip_name_locate)
#define zip_fopen_index (::lazylib::zip().zip_fopen_index)
#define zip_fread (::lazylib::zip().zip_fread)
#define zip_fclose (::lazylib::zip().zip_fclose)
#endif
