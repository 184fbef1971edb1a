/*
 * Builds the printed result of a stocktake and paints it on paper or into a PDF. read() fills a
 * Report from the open stocktake and readKept() from a finished one, and paint() works from that
 * Report alone, with no database. paint() runs the same layout twice, once to count the pages and
 * once to draw, because each foot names the total. writePdf() hands paint() to the shared A4
 * writer, so paper and PDF have one layout.
 */
#include "stocktakereport.h"
#include "a4pdf.h"
#include "dberror.h"
#include "notices.h"
#include "statsreport.h"
#include "values.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QCoreApplication>

namespace {
// Gives the free functions below a tr() of their own, with "stocktakereport" as the translation
// context.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(stocktakereport)
};
} // namespace

namespace stocktakereport {

// Leaves finished empty and markedLost at 0, which is how paint() knows to print neither an end
// time nor a count of books written off.
Report read(Connection& db, const QDate& today)
{
    Report r;
    const std::optional<stocktake::Open> o = stocktake::current(db);
    if (!o) throw DbError(Texts::tr("没有正在进行的盘点"));
    r.stocktake = *o;
    // One call yields both the rows and the counts, so the two describe the same result. The rows
    // are then sorted in place.
    r.rows = stocktake::report(db, &r.counts);
    stocktake::inShelfOrder(db, r.rows);
    r.library = notices::letterhead(db).name;
    r.today = today;
    return r;
}

// The rows are not sorted here as read() does: they print in the order kept() returns them. The
// counts are dereferenced directly, so kept() has to supply them for the stocktake asked for.
Report readKept(Connection& db, qint64 stocktakeNo, const QDate& today)
{
    stocktake::Kept k = stocktake::kept(db, stocktakeNo);
    Report r;
    r.stocktake = k.info.stocktake;
    r.finished = k.info.finished;
    r.counts = *k.info.counts;
    r.markedLost = k.info.markedLost;
    // k is local and its rows are not used again, so they are moved instead of copied.
    r.rows = std::move(k.rows);
    r.library = notices::letterhead(db).name;
    r.today = today;
    return r;
}

int paint(QPagedPaintDevice& device, const Report& r)
{
    QPainter p;
    if (!p.begin(&device)) throw DbError(Texts::tr("无法开始打印盘点结果"));
    QFont body = statsreport::baseFont();
    body.setPointSizeF(9.5);
    QFont bold = body;
    bold.setBold(true);
    QFont heading = body;
    heading.setPointSizeF(15);
    heading.setBold(true);
    const qreal width = p.viewport().width();
    // All measures come from font metrics taken for this device, so the layout follows its
    // resolution. A font height of 100 units gives rows of 135 and a foot of 160.
    const qreal line = QFontMetricsF(body, &device).height() * 1.35;
    // The foot of every page holds "第 N 页 共 M 页".
    const qreal foot = QFontMetricsF(body, &device).height() * 1.6;
    const qreal height = p.viewport().height() - foot;
    // Laid out twice: the first pass only counts the pages, for the feet.
    bool draw = false;
    // pages is the page being laid out; total is set at the end of a pass and read by the feet of
    // the next.
    int pages = 1, total = 1;
    qreal y = 0;

    // Writes one line across the full width and moves y down. y must move whether or not draw is
    // set, or the two passes would break pages at different rows.
    const auto text = [&](const QString& s, const QFont& f, Qt::Alignment align) {
        const qreal h = QFontMetricsF(f, &device).height() * 1.4;
        if (draw) {
            p.setFont(f);
            p.drawText(QRectF(0, y, width, h), align | Qt::AlignVCenter, s);
        }
        y += h;
    };
    // 结果 and 书籍编号 narrow, 书名 wide, 类别 between.
    const qreal x[] = {0, width * 0.14, width * 0.34, width * 0.80, width};
    // Each cell is cut with an ellipsis to its column less a gap of 0.3 line. With a width of
    // 10000 and a line of 135, the first column is 1400 wide and its text gets 1359.5.
    const auto row = [&](const QStringList& cells, const QFont& f) {
        if (draw) {
            p.setFont(f);
            const QFontMetricsF fm(f, &device);
            for (int c = 0; c < 4; ++c) {
                const qreal w = x[c + 1] - x[c] - line * 0.3;
                p.drawText(QRectF(x[c], y, w, line), Qt::AlignLeft | Qt::AlignVCenter,
                           fm.elidedText(cells[c], Qt::ElideRight, w));
            }
        }
        y += line;
    };
    const auto header = [&] {
        row({Texts::tr("结果"), Texts::tr("书籍编号"), Texts::tr("书名"), Texts::tr("类别")}, bold);
        if (draw) p.drawLine(QPointF(0, y), QPointF(width, y));
    };
    // Draws below height, in the strip kept free of rows, so it does not touch y. It has to run
    // before newPage(), while its page is still the current one.
    const auto pageFoot = [&] {
        if (!draw) return;
        p.setFont(body);
        p.drawText(QRectF(0, height, width, foot), Qt::AlignHCenter | Qt::AlignBottom,
                   Texts::tr("第 %1 页 共 %2 页").arg(pages).arg(total));
    };

    // Named as the library's notices are: its name, else the program's.
    const QString library = r.library.isEmpty() ? Texts::tr("图书管理系统") : notices::field(r.library);
    // For a report of three pages the first pass ends with total at 3, and the second prints 1 of
    // 3, 2 of 3 and 3 of 3. pages and y restart with each pass.
    for (int pass = 0; pass < 2; ++pass) {
        draw = pass == 1;
        pages = 1;
        y = 0;
        text(library + Texts::tr(" 盘点结果"), heading, Qt::AlignHCenter);
        const QString ended = r.finished.isEmpty() ? QString() : Texts::tr("　　结束时间：%1").arg(notices::field(r.finished));
        text(Texts::tr("盘点 %1　　开始时间：%2%3").arg(r.stocktake.no).arg(notices::field(r.stocktake.started), ended), body,
             Qt::AlignHCenter);
        text(Texts::tr("范围：%1　　制表日期：%2").arg(notices::field(stocktake::scopeText(r.stocktake)), values::formatDate(r.today)),
             body, Qt::AlignHCenter);
        const QString lost = r.markedLost > 0 ? Texts::tr("　　已注销为遗失 %1").arg(r.markedLost) : QString();
        text(Texts::tr("应在架 %1　　已扫描 %2　　未找到 %3　　借出中 %4%5").arg(r.counts.expected)
                 .arg(r.counts.scanned)
                 .arg(r.counts.missing)
                 .arg(r.counts.lent)
                 .arg(lost),
             bold, Qt::AlignHCenter);
        y += line * 0.5;
        header();
        for (const stocktake::Row& row_ : r.rows) {
            // A row that would cross into the foot goes whole to the next page. With a height of
            // 1000 and a line of 135, a row at 865 still fits and one at 866 does not. The
            // counting pass takes this branch too, but only the drawing pass asks the device for a
            // page.
            if (y + line > height) {
                pageFoot();
                if (draw) device.newPage();
                ++pages;
                y = 0;
                text(Texts::tr("%1 盘点 %2 结果（续）").arg(library).arg(r.stocktake.no), bold, Qt::AlignLeft);
                header();
            }
            row({row_.result, notices::field(row_.bookNo), notices::field(row_.title), notices::field(row_.category)}, body);
        }
        if (r.rows.empty()) text(Texts::tr("（没有未找到或异常的图书）"), body, Qt::AlignLeft);
        pageFoot();
        total = pages;
    }
    p.end();
    return pages;
}

int writePdf(const QString& file, const Report& r, bool replace)
{
    // The lambda refers to the caller's report without copying it, so it must not be kept beyond
    // this call.
    return writeA4Pdf(file, Texts::tr("盘点结果"), replace, [&r](QPagedPaintDevice& device) { return paint(device, r); });
}

} // namespace stocktakereport
