/*
 * Prints rows of text as A4 pages, with a fresh page for each run of rows of the same class.
 * byClass() puts the rows in the order writePdf() expects, since writePdf() only joins neighbours.
 * writePdf() checks the layout, then paints in a callback given to writeA4Pdf(): it measures the
 * fonts, plans all the pages, and only then draws them, so that each footer can name the total.
 */
#include "classlist.h"
#include "a4pdf.h"
#include "dberror.h"
#include "notices.h"
#include "statsreport.h"
#include "values.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <algorithm>
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(classlist)
};
} // namespace

namespace classlist {

// Trimming serves only the test for emptiness; a name that is not blank is returned with its
// spaces.
QString className(const QString& klass)
{
    return values::trimSpaces(klass).isEmpty() ? Texts::tr("（未填班级）") : klass;
}

std::vector<Row> byClass(std::vector<Row> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const bool aNone = values::trimSpaces(a.klass).isEmpty(), bNone = values::trimSpaces(b.klass).isEmpty();
        // When just one class is blank, the named one comes first. Two blank ones compare as equal
        // below, so the stable sort leaves them in the order given.
        if (aNone != bNone) return bNone;
        return !aNone && a.klass < b.klass;
    });
    return rows;
}

int writePdf(const QString& file, const Layout& layout, const QString& library, const std::vector<Row>& rows,
             const QDate& today, bool replace)
{
    const qsizetype columns = layout.columns.size();
    // Each column reads its own edge and the next one, so n columns need n + 1 edges. The check
    // comes before any file is opened.
    if (columns == 0 || layout.edges.size() != size_t(columns) + 1)
        throw DbError(Texts::tr("无法打印%1：栏目没有排好").arg(layout.documentTitle));
    return writeA4Pdf(file, layout.documentTitle, replace, [&](QPagedPaintDevice& device) {
        QPainter p;
        if (!p.begin(&device)) throw DbError(Texts::tr("无法开始打印%1").arg(layout.documentTitle));
        QFont body = statsreport::baseFont();
        body.setPointSizeF(10);
        QFont bold = body;
        bold.setBold(true);
        QFont heading = body;
        heading.setPointSizeF(15);
        heading.setBold(true);
        const qreal width = p.viewport().width(), height = p.viewport().height();
        const qreal line = QFontMetricsF(body, &device).height() * 1.35;
        const qreal headingLine = QFontMetricsF(heading, &device).height() * 1.4;
        // The note's lines are kept free at the foot of every page.
        const QRectF noteBox = QFontMetricsF(body, &device)
                                   .boundingRect(QRectF(0, 0, width, height), Qt::TextWordWrap, layout.note);
        // Taken off every page though the note is printed only on a class's last one, because any
        // page may turn out to be that one.
        const qreal noteHeight = layout.note.isEmpty() ? 0 : noteBox.height() + line * 0.5;
        // The pages first, so that each can say how many there are.
        struct Page {
            QString klass;
            size_t first, count;
            bool lastOfClass;
        };
        std::vector<Page> pages;
        // The four lines cover the date line with its gap (1.5), the column header (1) and the
        // footer (1), with half a line to spare. A page takes at least one row, or the planning
        // loop would not advance.
        const int perPage = std::max(1, int((height - headingLine - line * 4 - noteHeight) / line));
        for (size_t i = 0; i < rows.size();) {
            size_t end = i;
            while (end < rows.size() && rows[end].klass == rows[i].klass) ++end;
            // With 20 rows to a page, a class of 45 gets pages of 20, 20 and 5, and only the third
            // is marked as its last.
            for (size_t at = i; at < end; at += size_t(perPage)) {
                const size_t count = std::min(size_t(perPage), end - at);
                pages.push_back({rows[i].klass, at, count, at + count == end});
            }
            i = end;
        }
        // Without rows one page is still printed: its zero count leaves out the header, and the
        // text in noRows stands in place of the class.
        if (pages.empty()) pages.push_back({QString(), 0, 0, false});
        const QString name = library.isEmpty() ? Texts::tr("图书管理系统") : notices::field(library);
        std::vector<qreal> x;
        for (double e : layout.edges) x.push_back(width * e);
        for (size_t n = 0; n < pages.size(); ++n) {
            // The device begins on its first page, so a new one is asked for only between pages.
            if (n > 0) device.newPage();
            const Page& pg = pages[n];
            qreal y = 0;
            p.setFont(heading);
            p.drawText(QRectF(0, y, width, headingLine), Qt::AlignHCenter | Qt::AlignVCenter,
                       u"%1 %2"_s.arg(name, layout.heading));
            y += headingLine;
            p.setFont(body);
            p.drawText(QRectF(0, y, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                       pages.size() == 1 && rows.empty()
                           ? Texts::tr("%1　　制表日期：%2").arg(layout.noRows, values::formatDate(today))
                           : Texts::tr("班级：%1　　制表日期：%2").arg(notices::field(className(pg.klass)),
                                                               values::formatDate(today)));
            y += line * 1.5;
            // Draws at the shared y and moves it down one line. The 0.3 of a line taken off each
            // width keeps neighbouring columns apart, and a row with too few cells prints blanks.
            const auto row = [&](const QStringList& cells, const QFont& f) {
                p.setFont(f);
                const QFontMetricsF fm(f, &device);
                for (qsizetype c = 0; c < columns; ++c) {
                    const qreal w = x[size_t(c) + 1] - x[size_t(c)] - line * 0.3;
                    p.drawText(QRectF(x[size_t(c)], y, w, line), Qt::AlignLeft | Qt::AlignVCenter,
                               fm.elidedText(notices::field(cells.value(c)), Qt::ElideRight, w));
                }
                y += line;
            };
            if (pg.count > 0) {
                row(layout.columns, bold);
                p.drawLine(QPointF(0, y), QPointF(width, y));
            }
            for (size_t i = pg.first; i < pg.first + pg.count; ++i) row(rows[i].cells, body);
            if (pg.lastOfClass && !layout.note.isEmpty()) {
                p.setFont(body);
                p.drawText(QRectF(0, y + line * 0.5, width, noteBox.height()), Qt::TextWordWrap, layout.note);
            }
            p.setFont(body);
            p.drawText(QRectF(0, height - line, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                       Texts::tr("第 %1 页 共 %2 页").arg(n + 1).arg(pages.size()));
        }
        p.end();
        return int(pages.size());
    });
}

} // namespace classlist
