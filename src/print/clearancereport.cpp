#include "clearancereport.h"
#include "a4pdf.h"
#include "dberror.h"
#include "notices.h"
#include "statsreport.h"
#include "values.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace clearancereport {

int writePdf(const QString& file, const QString& library, const std::vector<roster::ClearanceRow>& rows,
             const QDate& today, bool replace)
{
    return writeA4Pdf(file, u"离校清单"_qs, replace, [&](QPagedPaintDevice& device) {
        QPainter p;
        if (!p.begin(&device)) throw DbError(u"无法开始打印离校清单"_qs);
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
        // The pages first, so that each can say how many there are.
        struct Page {
            QString klass;
            size_t first, count;
        };
        std::vector<Page> pages;
        const int perPage = std::max(1, int((height - headingLine - line * 4) / line));
        for (size_t i = 0; i < rows.size();) {
            size_t end = i;
            while (end < rows.size() && rows[end].klass == rows[i].klass) ++end;
            for (size_t at = i; at < end; at += size_t(perPage))
                pages.push_back({rows[i].klass, at, std::min(size_t(perPage), end - at)});
            i = end;
        }
        if (pages.empty()) pages.push_back({QString(), 0, 0});
        const QString name = library.isEmpty() ? u"图书管理系统"_qs : notices::field(library);
        const qreal x[] = {0, width * 0.14, width * 0.30, width * 0.46, width * 0.84, width};
        for (size_t n = 0; n < pages.size(); ++n) {
            if (n > 0) device.newPage();
            const Page& pg = pages[n];
            qreal y = 0;
            p.setFont(heading);
            p.drawText(QRectF(0, y, width, headingLine), Qt::AlignHCenter | Qt::AlignVCenter,
                       u"%1 离校清单"_qs.arg(name));
            y += headingLine;
            p.setFont(body);
            p.drawText(QRectF(0, y, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                       pages.size() == 1 && rows.empty()
                           ? u"离校读者没有未还的书　　制表日期：%1"_qs.arg(values::formatDate(today))
                           : u"班级：%1　　制表日期：%2"_qs.arg(notices::field(pg.klass), values::formatDate(today)));
            y += line * 1.5;
            const auto row = [&](const QStringList& cells, const QFont& f) {
                p.setFont(f);
                const QFontMetricsF fm(f, &device);
                for (int c = 0; c < 5; ++c) {
                    const qreal w = x[c + 1] - x[c] - line * 0.3;
                    p.drawText(QRectF(x[c], y, w, line), Qt::AlignLeft | Qt::AlignVCenter,
                               fm.elidedText(notices::field(cells[c]), Qt::ElideRight, w));
                }
                y += line;
            };
            if (pg.count > 0) {
                row({u"读者编号"_qs, u"读者姓名"_qs, u"书籍编号"_qs, u"书名"_qs, u"应还日期"_qs}, bold);
                p.drawLine(QPointF(0, y), QPointF(width, y));
            }
            for (size_t i = pg.first; i < pg.first + pg.count; ++i)
                row({rows[i].readerNo, rows[i].readerName, rows[i].bookNo, rows[i].title, rows[i].due}, body);
            p.setFont(body);
            p.drawText(QRectF(0, height - line, width, line), Qt::AlignHCenter | Qt::AlignVCenter,
                       u"第 %1 页 共 %2 页"_qs.arg(n + 1).arg(pages.size()));
        }
        p.end();
        return int(pages.size());
    });
}

} // namespace clearancereport
