/*
 * Turns clearance rows into a class list PDF: it fixes the titles, headings and column edges,
 * copies each row into cells under its class, and leaves the paging and the file to
 * classlist::writePdf().
 */
#include "clearancereport.h"
#include "classlist.h"
#include <QCoreApplication>

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(clearancereport)
};
} // namespace

namespace clearancereport {

int writePdf(const QString& file, const QString& library, const std::vector<roster::ClearanceRow>& rows,
             const QDate& today, bool replace)
{
    const classlist::Layout layout{Texts::tr("离校清单"),
                                   Texts::tr("离校清单"),
                                   {Texts::tr("读者编号"), Texts::tr("读者姓名"), Texts::tr("书籍编号"), Texts::tr("书名"), Texts::tr("应还日期")},
                                   {0, 0.14, 0.30, 0.46, 0.84, 1.0},
                                   Texts::tr("离校读者没有未还的书"),
                                   {}};
    std::vector<classlist::Row> lines;
    lines.reserve(rows.size());
    // Rows keep the order they come in; unlike holdslist::rows(), nothing groups them by class
    // here. The cells follow the order of the headings above.
    for (const roster::ClearanceRow& r : rows)
        lines.push_back({r.klass, {r.readerNo, r.readerName, r.bookNo, r.title, r.due}});
    return classlist::writePdf(file, layout, library, lines, today, replace);
}

} // namespace clearancereport
