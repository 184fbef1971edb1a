/*
 * Turns the two found flags of a return into lines of text, one for each row that was gone, and
 * shows them joined in a single box.
 */
#include "returnnote.h"
#include "messages.h"

#include <QStringList>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(returnnote)
};
} // namespace

QStringList unfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo)
{
    QStringList missed;
    if (!r.bookFound) missed << Texts::tr("图书“%1”已不在书籍信息中，它的“是否被借出”未能改回“否”。").arg(bookNo);
    if (!r.readerFound) missed << Texts::tr("读者“%1”已不在读者信息中，他的“已借数量”未能减少。").arg(readerNo);
    return missed;
}

void noteUnfinishedReturn(const lending::ReturnResult& r, const QString& bookNo, const QString& readerNo)
{
    // Both flags true leave the list empty, and then no box opens; both false give two lines in
    // one box.
    const QStringList missed = unfinishedReturn(r, bookNo, readerNo);
    if (!missed.isEmpty())
        msg::plain(Texts::tr("还书已完成，但有未能更新的内容：\n") + missed.join(u'\n') +
                       Texts::tr("\n用 lendra-admin check 可以查看图书馆文件中其余不一致的地方。"),
                   msg::Title::Empty);
}
