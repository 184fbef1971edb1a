#pragma once
#include <QString>

// Passwords are kept only as Argon2id strings (libsodium crypto_pwhash_str).
// Every comparison trims both sides, so the hash is taken of the trimmed
// password; a stored value that is no hash string is a legacy plain
// password, compared trimmed.
namespace password {

QString hash(const QString& plain);          // hashes trimSpaces(plain)
bool isHash(const QString& stored);
// A hash string whose memory or time cost is above what hash() writes, or
// that cannot be read: verifying it could stall the desk for seconds, so it
// never matches.
bool isDamaged(const QString& stored);
// False for a damaged hash; the account named is then reported on stderr
// (never the hash itself), so that an administrator can reset it.
bool matches(const QString& stored, const QString& typed, const QString& account = {});
// Overwrites the characters of a password text we hold alone, then empties
// it. A text still shared (with a widget, say) is only let go: writing to
// it would just copy it first.
void wipe(QString& text);
// Core dumps would hold the passwords in memory; both programs switch them
// off at start.
void disableCoreDumps();
// A random password for a new library, printable and unambiguous.
QString generate(int length = 12);

} // namespace password
