#pragma once
#include <QString>
#include "datatext.h"

class Connection;

// Readers' PINs for the readers' catalogue: 4 to 8 digits, kept only as
// Argon2id strings (as the accounts' passwords) in 读者密码, one row per
// reader who has one. A reader without a row cannot log in there.
namespace readerpins {

inline const QString kTable = u"读者密码"_data;

// Empty when `pin` may be a PIN (4 to 8 ASCII digits), else why not.
QString refusal(const QString& pin);

// Stores the PIN's hash for the reader, replacing an earlier one; one
// transaction (or the caller's). Throws DbError with nothing written when
// the PIN is refused, the reader number names no reader, or the
// connection's right may not set PINs.
void set(Connection& db, const QString& readerNo, const QString& pin);
// Whether the reader has a PIN.
bool has(Connection& db, const QString& readerNo);

// Whether `pin` is the reader's PIN: false for a reader without one (or
// none of that number), for a stored value that is no hash and for a
// refused PIN. Reads only; takes as long for an unknown reader as for a
// wrong PIN.
bool matches(Connection& db, const QString& readerNo, const QString& pin);

} // namespace readerpins
