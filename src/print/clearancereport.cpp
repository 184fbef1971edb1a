#include "clearancereport.h"
#include "classlist.h"

namespace clearancereport {

int writePdf(const QString& file, const QString& library, const std::vector<roster::ClearanceRow>& rows,
             const QDate& today, bool replace)
{
    const classlist::Layout layout{u"离校清单"_qs,
                                   u"离校清单"_qs,
                                   {u"读者编号"_qs, u"读者姓名"_qs, u"书籍编号"_qs, u"书名"_qs, u"应还日期"_qs},
                                   {0, 0.14, 0.30, 0.46, 0.84, 1.0},
                                   u"离校读者没有未还的书"_qs,
                                   {}};
    std::vector<classlist::Row> lines;
    lines.reserve(rows.size());
    for (const roster::ClearanceRow& r : rows)
        lines.push_back({r.klass, {r.readerNo, r.readerName, r.bookNo, r.title, r.due}});
    return classlist::writePdf(file, layout, library, lines, today, replace);
}

} // namespace clearancereport
