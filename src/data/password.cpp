/*
 * Hashes, checks and generates passwords with libsodium. hash() makes a salted string from the
 * trimmed text, and matches() either verifies against such a string or compares trimmed plain
 * text, depending on the prefix that isHash() looks for. The paths that use libsodium call
 * ensureInit() first.
 */
#include "password.h"
#include "dberror.h"
#include "values.h"

#include <sodium.h>

namespace password {
namespace {
void ensureInit()
{
    // sodium_init() gives 0 the first time and 1 when already done, so only a negative result is a
    // failure. The static keeps the answer for the life of the process.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw DbError(u"无法初始化密码库"_qs);
}

// Wipes a UTF-8 copy of a password once it has been used.
struct Secret {
    QByteArray bytes;
    explicit Secret(const QString& s) : bytes(s.toUtf8()) {}
    ~Secret() { sodium_memzero(bytes.data(), size_t(bytes.size())); }
};
} // namespace

QString hash(const QString& plain)
{
    ensureInit();
    Secret s(values::trimSpaces(plain));
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, s.bytes.constData(), size_t(s.bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(u"内存不足，无法计算密码散列"_qs);
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) { return stored.startsWith(u"$argon2id$"_qs); }

bool matches(const QString& stored, const QString& typed)
{
    if (!isHash(stored)) return values::trimSpaces(stored) == values::trimSpaces(typed);
    ensureInit();
    const QByteArray h = stored.toLatin1();
    Secret s(values::trimSpaces(typed));
    return crypto_pwhash_str_verify(h.constData(), s.bytes.constData(), size_t(s.bytes.size())) == 0;
}

QString generate(int length)
{
    ensureInit();
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i) out += QChar(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

} // namespace password
