// Overdue notices: 1,000 readers' notices painted into a new PDF file, one
// per page, beside a bare QPdfWriter that draws the same texts in the same
// fonts at fixed places (one drawText per text: no wrapping, no table, no
// isolates, no measuring), one page each.
#include "notices.h"
#include "notices_data.h"
#include "pairs.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {
constexpr int kReaders = 1000;

// Each notice takes seven to nine lines: five fixed ones, one per loan and the total. Nothing
// checks for the page end; nine lines at 6 mm reach only 54 mm of the 273 mm between the margins.
void bare(const std::vector<overdue::Notice>& list, const QString& file)
{
    QPdfWriter writer(file);
    writer.setResolution(600);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
    // Declared after the writer so that it is destroyed first and ends the document while the
    // writer still exists.
    QPainter p(&writer);
    QFont body;
    body.setFamilies({u"Noto Sans CJK SC"_qs, u"WenQuanYi Micro Hei"_qs});
    body.setPointSizeF(10);
    QFont title = body;
    title.setPointSizeF(16);
    title.setBold(true);
    // A line step of 6 mm in dots, about 141.7 at the 600 dpi set above; the two have to change
    // together.
    const qreal line = 6 * 600 / 25.4;
    bool first = true;
    for (const overdue::Notice& n : list) {
        // Starting the painter has already opened the first page, so a break here for the first
        // notice would leave a blank one in front.
        if (!first) writer.newPage();
        first = false;
        qreal y = line;
        p.setFont(title);
        p.drawText(QPointF(0, y), u"图书管理系统"_qs);
        p.drawText(QPointF(0, y += line), u"催还通知单"_qs);
        p.setFont(body);
        p.drawText(QPointF(0, y += line),
                   u"读者姓名：%1　读者编号：%2　工作单位：%3　电话号码：%4"_qs.arg(n.readerName, n.readerNo, n.unit, n.phone));
        p.drawText(QPointF(0, y += line), u"您借阅的下列图书已超过应还日期，请尽快归还："_qs);
        p.drawText(QPointF(0, y += line), u"书籍编号　书名　借书日期　应还日期　逾期天数"_qs);
        for (const overdue::Loan& l : n.loans)
            p.drawText(QPointF(0, y += line),
                       u"%1　%2　%3　%4　%5"_qs.arg(l.bookNo, l.title, l.lent, l.due).arg(l.daysLate));
        p.drawText(QPointF(0, y += line), u"共 %1 本逾期图书　图书管理系统　2026-12-25"_qs.arg(n.loans.size()));
    }
}

benchpairs::Registrar notices("notices", [](benchpairs::Context& ctx) {
    // Built once, outside the timed loops, and held by both bodies, so neither side pays for
    // making the texts.
    auto list = std::make_shared<std::vector<overdue::Notice>>(benchnotices::make(kReaders));
    const QString file = ctx.scratch + u"/notices.pdf"_qs;
    benchpairs::Body path = [list, file](benchmark::State& state) {
        notices::Options o;
        // The same day that bare() draws in its total line, 57 days after the due date in the
        // generated loans.
        o.today = QDate(2026, 12, 25);
        for (auto _ : state) {
            // Removed on both sides within the timed loop, so each pass creates its file anew.
            QFile::remove(file);
            const notices::Outcome out = notices::writePdf(file, *list, o);
            // A short document would look fast, so a wrong page count fails the row.
            if (out.pages != kReaders) state.SkipWithError("pages missing");
        }
    };
    benchpairs::Body floor = [list, file](benchmark::State& state) {
        for (auto _ : state) {
            QFile::remove(file);
            bare(*list, file);
        }
    };
    return std::vector<benchpairs::Pair>{{"notices_pdf_1000", 2.0, path, floor}};
});
} // namespace
