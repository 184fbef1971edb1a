/*
 * Checks at run time that a transaction locks its kinds of rows in the order of the enum, and
 * locks a book's row through that check.
 */
#include "lockorder.h"
#include "connection.h"
#include "dberror.h"
#include "datatext.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(lockorder)
};
} // namespace

namespace lockorder {

QString name(Row row)
{
    switch (row) {
    case Row::Loan: return Texts::tr("借阅");
    case Row::Reader: return Texts::tr("读者");
    case Row::Book: return Texts::tr("图书");
    case Row::Title: return u"书目"_data;
    case Row::Hold: return u"预约"_data;
    case Row::Stocktake: return u"盘点"_data;
    }
    return {};
}

void Locks::take(Row row)
{
    // An equal kind passes, so several rows of one kind may be locked in turn; last_ starts at -1,
    // so a transaction may begin with any kind.
    if (int(row) < last_)
        throw DbError(Texts::tr("内部错误：先锁定了%1，又要锁定%2，与锁定的顺序不符，修改未能保存").arg(name(Row(last_)), name(row)));
    last_ = int(row);
}

bool Locks::lockBook(Connection& db, const QString& bookNo)
{
    take(Row::Book);
    return db.exec(u"update 书籍信息 set 是否被借出 = 是否被借出 where 书籍编号 = ?"_data, {bookNo}) > 0;
}

} // namespace lockorder
