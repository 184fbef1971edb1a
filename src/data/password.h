#pragma once
#include <QString>

// Passwords are kept only as Argon2id strings (libsodium crypto_pwhash_str).
// Every comparison trims both sides, so the hash is taken of the trimmed
// password; a stored value that is no hash string is a legacy plain
// password, compared trimmed.
namespace password {

QString hash(const QString& plain);          // hashes trimSpaces(plain)
bool isHash(const QString& stored);
bool matches(const QString& stored, const QString& typed);
// A random password for a new library, printable and unambiguous.
QString generate(int length = 12);

} // namespace password
