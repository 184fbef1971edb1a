/*
 * Sorts the kept holds by reader and title, makes a row of each under the reader's unit and has
 * classlist group them, then passes the rows, headings and a notice to classlist::writePdf().
 */
#include "holdslist.h"
#include "values.h"

#include <algorithm>
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(holdslist)
};
} // namespace

namespace holdslist {

std::vector<classlist::Row> rows(std::vector<holds::Hold> kept)
{
    // Sort before byClass(): the order within a class rests on it. Being stable, it leaves two
    // holds of one reader on the same title in the order they came.
    std::stable_sort(kept.begin(), kept.end(), [](const holds::Hold& a, const holds::Hold& b) {
        return a.readerNo != b.readerNo ? a.readerNo < b.readerNo : a.title < b.title;
    });
    std::vector<classlist::Row> out;
    out.reserve(kept.size());
    for (const holds::Hold& h : kept)
        out.push_back({h.readerUnit, {h.readerNo, h.readerName, h.title, h.bookNo, values::formatDate(h.keptUntil)}});
    return classlist::byClass(std::move(out));
}

int writePdf(const QString& file, const QString& library, const std::vector<holds::Hold>& kept, const QDate& today,
             bool replace)
{
    const classlist::Layout layout{
        Texts::tr("预约取书单"),
        Texts::tr("预约取书单"),
        {Texts::tr("读者编号"), Texts::tr("读者姓名"), Texts::tr("书名"), Texts::tr("书籍编号"), Texts::tr("保留至")},
        {0, 0.14, 0.30, 0.70, 0.86, 1.0},
        Texts::tr("预约架上没有保留的图书"),
        Texts::tr("以上读者预约的图书已到，请在“保留至”的日期以前凭读者证到图书馆借阅；过期未借的，图书留给下一位预约的读者。")};
    return classlist::writePdf(file, layout, library, rows(kept), today, replace);
}

} // namespace holdslist
