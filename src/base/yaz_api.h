/*
 * Lets callers write plain YAZ and libxml2 calls that go through two tables instead of being bound
 * to the libraries at link time. Each list macro names functions; this header expands it into the
 * members of a struct, and the loader source expands it again for the table itself. The defines at
 * the end turn a name such as xmlFreeNode into a member of what xml() returns. A function
 * therefore has to stand both in its list and among the defines.
 */
#pragma once
// YAZ (MARC records, character sets, the Z39.50/SRU client) and libxml2
// (MARCXML), opened on the first record or search (see lazylib.h).
// Include after their own headers; every function called is listed here
// (wrbuf_buf and wrbuf_len are YAZ's own macros).
#include "lazylib.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <yaz/log.h>
#include <yaz/marcdisp.h>
#include <yaz/wrbuf.h>
#include <yaz/yaz-iconv.h>
#include <yaz/zoom.h>

// X is applied to one name after another with nothing in between, so the macro passed in brings
// its own separators. A name that stands here but has no define below still compiles at the
// caller, because the real header declares it, yet it goes past the table and needs the library at
// link time. A define without an entry here fails to compile where it is used, as the struct has
// no such member.
#define LENDRA_YAZ_FUNCTIONS(X)                                                                               \
    X(ZOOM_connection_connect) X(ZOOM_connection_create) X(ZOOM_connection_destroy) X(ZOOM_connection_error)  \
    X(ZOOM_connection_fire_event_socket) X(ZOOM_connection_get_mask) X(ZOOM_connection_get_socket)            \
    X(ZOOM_connection_is_idle) X(ZOOM_connection_search) X(ZOOM_event_nonblock) X(ZOOM_options_create)        \
    X(ZOOM_options_destroy) X(ZOOM_options_set) X(ZOOM_query_cql) X(ZOOM_query_create) X(ZOOM_query_destroy)  \
    X(ZOOM_query_prefix) X(ZOOM_record_error) X(ZOOM_record_get) X(ZOOM_resultset_destroy)                    \
    X(ZOOM_resultset_record_immediate) X(ZOOM_resultset_size) X(wrbuf_alloc) X(wrbuf_destroy) X(wrbuf_rewind) \
    X(wrbuf_write) X(yaz_iconv) X(yaz_iconv_close) X(yaz_iconv_error) X(yaz_iconv_open) X(yaz_marc_create)    \
    X(yaz_marc_destroy) X(yaz_marc_read_iso2709) X(yaz_marc_read_xml) X(yaz_marc_write_xml)         \
    X(yaz_log_set_handler) X(yaz_log_init_file)

// The error handlers come in pairs: libxml2 keeps the plain ones per thread, while the xmlThrDef
// ones set what threads started later begin with.
#define LENDRA_XML_FUNCTIONS(X)                                                                                  \
    X(xmlFreeNode) X(xmlFreeTextReader) X(xmlInitParser) X(xmlReaderForIO) X(xmlReaderForMemory) X(xmlSetExternalEntityLoader)     \
    X(xmlStrcmp) X(xmlTextReaderByteConsumed) X(xmlTextReaderConstLocalName) X(xmlTextReaderExpand)              \
    X(xmlTextReaderNext) X(xmlTextReaderNodeType) X(xmlTextReaderRead) X(xmlTextReaderSetStructuredErrorHandler) \
    X(xmlSetGenericErrorFunc) X(xmlSetStructuredErrorFunc) X(xmlThrDefSetGenericErrorFunc)                      \
    X(xmlThrDefSetStructuredErrorFunc)

namespace lazylib {
// Each entry becomes a member with the C function's own name, which the defines below rely on. The
// struct has to come before them: after them the names in the list would themselves be replaced.
struct Yaz {
    LENDRA_YAZ_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
struct Xml {
    LENDRA_XML_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
// The tables, filled on the first call; throw DbError when the library is missing.
const Yaz& yaz();
const Xml& xml();
} // namespace lazylib

#ifndef LENDRA_LAZY_LOADER
// A macro is not expanded again inside its own replacement, so the repeated name reaches the
// struct member: ZOOM_connection_connect(c, h, p) becomes
// (::lazylib::yaz().ZOOM_connection_connect)(c, h, p). Without a parameter list the define also
// catches a name that is passed on as a pointer rather than called. Library declarations must be
// read before this point, or they would be rewritten too and no longer parse.
#define ZOOM_connection_connect (::lazylib::yaz().ZOOM_connection_connect)
#define ZOOM_connection_create (::lazylib::yaz().ZOOM_connection_create)
#define ZOOM_connection_destroy (::lazylib::yaz().ZOOM_connection_destroy)
#define ZOOM_connection_error (::lazylib::yaz().ZOOM_connection_error)
#define ZOOM_connection_fire_event_socket (::lazylib::yaz().ZOOM_connection_fire_event_socket)
#define ZOOM_connection_get_mask (::lazylib::yaz().ZOOM_connection_get_mask)
#define ZOOM_connection_get_socket (::lazylib::yaz().ZOOM_connection_get_socket)
#define ZOOM_connection_is_idle (::lazylib::yaz().ZOOM_connection_is_idle)
#define ZOOM_connection_search (::lazylib::yaz().ZOOM_connection_search)
#define ZOOM_event_nonblock (::lazylib::yaz().ZOOM_event_nonblock)
#define ZOOM_options_create (::lazylib::yaz().ZOOM_options_create)
#define ZOOM_options_destroy (::lazylib::yaz().ZOOM_options_destroy)
#define ZOOM_options_set (::lazylib::yaz().ZOOM_options_set)
#define ZOOM_query_cql (::lazylib::yaz().ZOOM_query_cql)
#define ZOOM_query_create (::lazylib::yaz().ZOOM_query_create)
#define ZOOM_query_destroy (::lazylib::yaz().ZOOM_query_destroy)
#define ZOOM_query_prefix (::lazylib::yaz().ZOOM_query_prefix)
#define ZOOM_record_error (::lazylib::yaz().ZOOM_record_error)
#define ZOOM_record_get (::lazylib::yaz().ZOOM_record_get)
#define ZOOM_resultset_destroy (::lazylib::yaz().ZOOM_resultset_destroy)
#define ZOOM_resultset_record_immediate (::lazylib::yaz().ZOOM_resultset_record_immediate)
#define ZOOM_resultset_size (::lazylib::yaz().ZOOM_resultset_size)
#define wrbuf_alloc (::lazylib::yaz().wrbuf_alloc)
#define wrbuf_destroy (::lazylib::yaz().wrbuf_destroy)
#define wrbuf_rewind (::lazylib::yaz().wrbuf_rewind)
#define wrbuf_write (::lazylib::yaz().wrbuf_write)
#define yaz_iconv (::lazylib::yaz().yaz_iconv)
#define yaz_iconv_close (::lazylib::yaz().yaz_iconv_close)
#define yaz_iconv_error (::lazylib::yaz().yaz_iconv_error)
#define yaz_iconv_open (::lazylib::yaz().yaz_iconv_open)
#define yaz_marc_create (::lazylib::yaz().yaz_marc_create)
#define yaz_marc_destroy (::lazylib::yaz().yaz_marc_destroy)
#define yaz_marc_read_iso2709 (::lazylib::yaz().yaz_marc_read_iso2709)
#define yaz_marc_read_xml (::lazylib::yaz().yaz_marc_read_xml)
#define yaz_marc_write_xml (::lazylib::yaz().yaz_marc_write_xml)
#define yaz_log_set_handler (::lazylib::yaz().yaz_log_set_handler)
#define yaz_log_init_file (::lazylib::yaz().yaz_log_init_file)
// From here on the names lead to xml(). Every use calls it again, so whichever comes first is the
// one that opens the library and may throw.
#define xmlFreeNode (::lazylib::xml().xmlFreeNode)
#define xmlFreeTextReader (::lazylib::xml().xmlFreeTextReader)
#define xmlInitParser (::lazylib::xml().xmlInitParser)
#define xmlReaderForIO (::lazylib::xml().xmlReaderForIO)
#define xmlReaderForMemory (::lazylib::xml().xmlReaderForMemory)
#define xmlSetExternalEntityLoader (::lazylib::xml().xmlSetExternalEntityLoader)
#define xmlStrcmp (::lazylib::xml().xmlStrcmp)
#define xmlTextReaderByteConsumed (::lazylib::xml().xmlTextReaderByteConsumed)
#define xmlTextReaderConstLocalName (::lazylib::xml().xmlTextReaderConstLocalName)
#define xmlTextReaderExpand (::lazylib::xml().xmlTextReaderExpand)
#define xmlTextReaderNext (::lazylib::xml().xmlTextReaderNext)
#define xmlTextReaderNodeType (::lazylib::xml().xmlTextReaderNodeType)
#define xmlTextReaderRead (::lazylib::xml().xmlTextReaderRead)
#define xmlTextReaderSetStructuredErrorHandler (::lazylib::xml().xmlTextReaderSetStructuredErrorHandler)
#define xmlSetGenericErrorFunc (::lazylib::xml().xmlSetGenericErrorFunc)
#define xmlSetStructuredErrorFunc (::lazylib::xml().xmlSetStructuredErrorFunc)
#define xmlThrDefSetGenericErrorFunc (::lazylib::xml().xmlThrDefSetGenericErrorFunc)
#define xmlThrDefSetStructuredErrorFunc (::lazylib::xml().xmlThrDefSetStructuredErrorFunc)
#endif
