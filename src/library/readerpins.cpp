/*
 * Stores readers' PINs as password hashes and checks typed PINs against them. set() tests the
 * right, then the PIN's form, then that the reader exists, and writes only after all three.
 * matches() does one hash verification whether or not there is a usable row, and combines the
 * outcome with that knowledge at the end.
 */
#include "readerpins.h"
#include "connection.h"
#include "dberror.h"
#include "password.h"
#include "rights.h"
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(readerpins)
};
} // namespace

namespace readerpins {

QString refusal(const QString& pin)
{
    if (pin.size() < 4 || pin.size() > 8) return Texts::tr("读者密码应是 4 到 8 位数字");
    for (const QChar c : pin)
        if (c < u'0' || c > u'9') return Texts::tr("读者密码只能由数字组成（4 到 8 位）");
    return {};
}

void set(Connection& db, const QString& readerNo, const QString& pin)
{
    rights::require(db, rights::Action::SetReaderPin);
    if (const QString why = refusal(pin); !why.isEmpty()) throw DbError(why);
    // Hashing is slow by design, so it is done before the transaction opens.
    const QString hashed = password::hash(pin);
    Transaction tx(db);
    if (db.scalar(u"select count(*) from 读者信息 where 读者编号 = ?1"_data, {readerNo}).toLongLong() == 0)
        throw DbError(Texts::tr("没有读者编号为“%1”的读者").arg(readerNo));
    // Zero rows updated means the reader has no PIN yet. The numbered placeholders let both
    // statements take their values in the same order.
    if (db.exec(u"update 读者密码 set 密码 = ?2 where 读者编号 = ?1"_data, {readerNo, hashed}) == 0)
        db.exec(u"insert into 读者密码 (读者编号, 密码) values (?1, ?2)"_data, {readerNo, hashed});
    tx.commit();
}

bool has(Connection& db, const QString& readerNo)
{
    return db.scalar(u"select count(*) from 读者密码 where 读者编号 = ?1"_data, {readerNo}).toLongLong() > 0;
}

bool matches(Connection& db, const QString& readerNo, const QString& pin)
{
    // A hash of no PIN anybody has, checked when there is nothing to check,
    // so that an unknown reader answers no faster than a wrong PIN.
    static const QString decoy = password::hash(u"decoy-%1"_s.arg(quintptr(&decoy)));
    const QString stored =
        readerNo.isEmpty() ? QString()
                           : db.scalar(u"select p.密码 from 读者密码 p join 读者信息 r on r.读者编号 = p.读者编号 "
                                       "where p.读者编号 = ?1"_data,
                                       {readerNo})
                                 .toString();
    // A stored value that is no hash must stop here, since password::matches() would compare it as
    // plain text.
    const bool usable = !stored.isEmpty() && password::isHash(stored) && refusal(pin).isEmpty();
    const bool same = password::matches(usable ? stored : decoy, pin, readerNo);
    return usable && same;
}

} // namespace readerpins
