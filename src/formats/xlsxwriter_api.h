#pragma once
// libxlsxwriter, opened when a workbook is first written (see lazylib.h):
// no start pays for it. Include instead of <xlsxwriter.h>; every function
// called is listed here.
#include "lazylib.h"

#include <xlsxwriter.h>

#define LENDRA_XLSXWRITER_FUNCTIONS(X)                                                                             \
    X(workbook_new) X(workbook_add_worksheet) X(workbook_add_format) X(workbook_close) X(format_set_bold)            \
    X(format_set_font_size) X(worksheet_write_string) X(worksheet_write_number) X(worksheet_set_column)             \
    X(worksheet_merge_range)

namespace lazylib {
struct XlsxWriter {
    LENDRA_XLSXWRITER_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
// The table, filled on the first call; throws DbError when libxlsxwriter is missing.
const XlsxWriter& xlsxwriter();
} // namespace lazylib

#ifndef LENDRA_LAZY_LOADER
#define workbook_new (::lazylib::xlsxwriter().workbook_new)
#define workbook_add_worksheet (::lazylib::xlsxwriter().workbook_add_worksheet)
#define workbook_add_format (::lazylib::xlsxwriter().workbook_add_format)
#define workbook_close (::lazylib::xlsxwriter().workbook_close)
#define format_set_bold (::lazylib::xlsxwriter().format_set_bold)
#define format_set_font_size (::lazylib::xlsxwriter().format_set_font_size)
#define worksheet_write_string (::lazylib::xlsxwriter().worksheet_write_string)
#define worksheet_write_number (::lazylib::xlsxwriter().worksheet_write_number)
#define worksheet_set_column (::lazylib::xlsxwriter().worksheet_set_column)
#define worksheet_merge_range (::lazylib::xlsxwriter().worksheet_merge_range)
#endif
