#pragma once
// libsodium, opened when a password is first hashed, checked or made
// (see lazylib.h): the login window shows before it is needed. Include
// instead of <sodium.h>; every function called is listed here.
#include "lazylib.h"

#include <sodium.h>

#define LENDRA_SODIUM_FUNCTIONS(X) \
    X(sodium_init) X(crypto_pwhash_str) X(crypto_pwhash_str_verify) X(randombytes_uniform)

namespace lazylib {
struct Sodium {
    LENDRA_SODIUM_FUNCTIONS(LENDRA_LAZY_ENTRY)
};
// The table, filled on the first call; throws DbError when libsodium is missing.
const Sodium& sodium();
} // namespace lazylib

#ifndef LENDRA_LAZY_LOADER
#define sodium_init (::lazylib::sodium().sodium_init)
#define crypto_pwhash_str (::lazylib::sodium().crypto_pwhash_str)
#define crypto_pwhash_str_verify (::lazylib::sodium().crypto_pwhash_str_verify)
#define randombytes_uniform (::lazylib::sodium().randombytes_uniform)
#endif
