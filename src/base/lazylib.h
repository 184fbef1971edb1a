#pragma once
// The client libraries that only some work needs (libpq for a server;
// YAZ and libxml2 for MARC records and Z39.50) are opened on their first
// use instead of at start: with their own dependencies (Kerberos, LDAP,
// GnuTLS, libxslt, …) they cost the start more than the rest of it.
//
// Each library's header here lists the functions we call; including it
// after the library's own headers makes every call go through a table
// filled on the first call.
namespace lazylib {

// The address of `name` in the shared library `soname`, which is opened
// once; throws DbError naming the library when it or the name is missing.
void* symbol(const char* soname, const char* name);

} // namespace lazylib

// One entry of a library's table: a pointer of the function's own type.
#define LENDRA_LAZY_ENTRY(f) decltype(&::f) f = nullptr;
// Fills one entry (inside the loader, with `fns` the table and `lib` the soname).
#define LENDRA_LAZY_LOAD(f) fns.f = reinterpret_cast<decltype(&::f)>(::lazylib::symbol(lib, #f));
// Defines `const Type& name()`, the table of the functions FUNCTIONS lists
// from `soname`, filled on the first call. A throw leaves it unset: the
// next call tries again.
#define LENDRA_LAZY_TABLE(Type, name, soname, FUNCTIONS) \
    const Type& name()                                   \
    {                                                    \
        static const Type table = [] {                   \
            Type fns;                                    \
            const char* lib = soname;                    \
            FUNCTIONS(LENDRA_LAZY_LOAD)                  \
            return fns;                                  \
        }();                                             \
        return table;                                    \
    }
