#include "returnnote.h"
#include "messages.h"

#include <QStringList>

QStringList unfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo)
{
    QStringList missed;
    if (!r.bookFound) missed << u"图书“%1”已不在书籍信息中，它的“是否被借出”未能改回“否”。"_qs.arg(bookNo);
    if (!r.readerFound) missed << u"读者“%1”已不在读者信息中，他的“已借数量”未能减少。"_qs.arg(readerNo);
    return missed;
}

void noteUnfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo)
{
    const QStringList missed = unfinishedReturn(r, bookNo, readerNo);
    if (!missed.isEmpty())
        msg::plain(u"还书已完成，但有未能更新的内容：\n"_qs + missed.join(u'\n') +
                       u"\n用 lendra-admin check 可以查看图书馆文件中其余不一致的地方。"_qs,
                   msg::Title::Empty);
}
