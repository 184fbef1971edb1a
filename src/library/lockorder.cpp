#include "lockorder.h"
#include "connection.h"
#include "dberror.h"

namespace lockorder {

QString name(Row row)
{
    switch (row) {
    case Row::Loan: return u"借阅"_qs;
    case Row::Reader: return u"读者"_qs;
    case Row::Book: return u"图书"_qs;
    case Row::Title: return u"书目"_qs;
    case Row::Hold: return u"预约"_qs;
    case Row::Stocktake: return u"盘点"_qs;
    }
    return {};
}

void Locks::take(Row row)
{
    if (int(row) < last_)
        throw DbError(u"内部错误：先锁定了%1，又要锁定%2，与锁定的顺序不符，修改未能保存"_qs.arg(name(Row(last_)), name(row)));
    last_ = int(row);
}

bool Locks::lockBook(Connection& db, const QString& bookNo)
{
    take(Row::Book);
    return db.exec(u"update 书籍信息 set 是否被借出 = 是否被借出 where 书籍编号 = ?"_qs, {bookNo}) > 0;
}

} // namespace lockorder
