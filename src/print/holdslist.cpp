#include "holdslist.h"
#include "values.h"

#include <algorithm>

namespace holdslist {

std::vector<classlist::Row> rows(std::vector<holds::Hold> kept)
{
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
        u"预约取书单"_qs,
        u"预约取书单"_qs,
        {u"读者编号"_qs, u"读者姓名"_qs, u"书名"_qs, u"书籍编号"_qs, u"保留至"_qs},
        {0, 0.14, 0.30, 0.70, 0.86, 1.0},
        u"预约架上没有保留的图书"_qs,
        u"以上读者预约的图书已到，请在“保留至”的日期以前凭读者证到图书馆借阅；过期未借的，图书留给下一位预约的读者。"_qs};
    return classlist::writePdf(file, layout, library, rows(kept), today, replace);
}

} // namespace holdslist
