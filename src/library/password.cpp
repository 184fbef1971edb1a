/*
 * Turns passwords into Argon2id strings with libsodium and checks typed passwords against stored
 * ones. hash() and matches() both trim the password first, so they agree on what is hashed.
 * matches() sorts the stored value before it does any costly work: without the hash prefix it is
 * compared as plain text, a hash that isDamaged() rejects is refused unverified, and only the rest
 * reaches libsodium. Code that calls libsodium runs ensureInit() beforehand.
 */
#include "password.h"
#include "dberror.h"
#include "sodium_api.h"
#include "values.h"

#include <cstdio>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(password)
};
} // namespace

namespace password {
namespace {
void ensureInit()
{
    // Evaluated once per process. A negative result is remembered, so each later call throws again
    // without another attempt.
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw DbError(Texts::tr("无法初始化密码库"));
}

// The trimmed UTF-8 copy of a password, wiped once it has been used.
struct Secret {
    QByteArray bytes;
    explicit Secret(const QString& s)
    {
        QString trimmed = values::trimSpaces(s);
        bytes = trimmed.toUtf8();
        wipe(trimmed);
    }
    // Wiped with the C library's own call: a destructor must not be the
    // first use of libsodium, which is opened on first use and may fail.
    ~Secret() { explicit_bzero(bytes.data(), size_t(bytes.size())); }
};

// The costs hash() writes: libsodium's interactive limits.
constexpr unsigned long long kMaxMemoryKiB = crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024;
constexpr unsigned long long kMaxTime = crypto_pwhash_OPSLIMIT_INTERACTIVE;
} // namespace

QString hash(const QString& plain)
{
    ensureInit();
    Secret s(values::trimSpaces(plain));
    char out[crypto_pwhash_STRBYTES];
    // libsodium draws a fresh random salt here, so hashing one password twice gives two different
    // strings; they can be checked only through crypto_pwhash_str_verify, not by comparing text.
    if (crypto_pwhash_str(out, s.bytes.constData(), size_t(s.bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw DbError(Texts::tr("内存不足，无法计算密码散列"));
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored) { return stored.startsWith(u"$argon2id$"_s); }

bool isDamaged(const QString& stored)
{
    if (!isHash(stored)) return false;
    // $argon2id$v=19$m=65536,t=2,p=1$salt$hash
    const QStringList parts = stored.split(u'$');
    // The text begins with $, so the split starts with an empty part: that, argon2id, the version,
    // the costs, the salt and the hash make six, with the costs at index 3.
    if (parts.size() != 6) return true;
    const QStringList costs = parts[3].split(u',');
    if (costs.size() != 3) return true;
    bool okM = false, okT = false, okP = false;
    const qulonglong m = costs[0].startsWith(u"m="_s) ? costs[0].mid(2).toULongLong(&okM) : 0;
    const qulonglong t = costs[1].startsWith(u"t="_s) ? costs[1].mid(2).toULongLong(&okT) : 0;
    const qulonglong p = costs[2].startsWith(u"p="_s) ? costs[2].mid(2).toULongLong(&okP) : 0;
    // The costs are upper bounds: m=1024,t=1,p=1 passes as well as m=65536,t=2,p=1, while t=3
    // counts as damaged.
    return !okM || !okT || !okP || m > kMaxMemoryKiB || t > kMaxTime || p != 1;
}

bool matches(const QString& stored, const QString& typed, const QString& account)
{
    if (!isHash(stored)) {
        QString a = values::trimSpaces(stored), b = values::trimSpaces(typed);
        const bool same = a == b;
        wipe(a);
        wipe(b);
        return same;
    }
    if (isDamaged(stored)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(Texts::tr("账号“%1”保存的密码散列已损坏（代价超出本程序所写的），按密码错误处理；请为该账号重设密码。")
                                    .arg(account)));
        return false;
    }
    ensureInit();
    const QByteArray h = stored.toLatin1();
    Secret s(values::trimSpaces(typed));
    // The verifier takes its costs from the stored string itself, which is why isDamaged() has to
    // bound them first.
    return crypto_pwhash_str_verify(h.constData(), s.bytes.constData(), size_t(s.bytes.size())) == 0;
}

void wipe(QString& text)
{
    // data() would copy a shared text before writing; only our own is wiped.
    if (text.isDetached() && !text.isEmpty())
        explicit_bzero(const_cast<QChar*>(text.constData()), size_t(text.size()) * sizeof(QChar));
    text = QString();
}

void disableCoreDumps()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

QString generate(int length)
{
    ensureInit();
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    // sizeof counts the closing NUL, so one is taken off: 55 characters, index 0 to 54.
    for (int i = 0; i < length; ++i) out += QChar(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

} // namespace password
