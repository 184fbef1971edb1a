/*
 * Prints lending statistics, with charts, and holdings statistics as tables, with a page number at
 * the foot of each page. Each report is laid out twice by the same code: a first Pages without a
 * painter only moves its position and counts pages, and a second one draws with that count as the
 * total. Every step must therefore advance the position alike in both passes, and only the drawing
 * may depend on the painter. The PDF functions hand the matching paint function to writeA4Pdf().
 */
#include "statsreport.h"
#include "a4pdf.h"
#include "dberror.h"
#include "notices.h"
#include "outputfile.h"
#include "values.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include "datatext.h"
#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace {
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(statsreport)
};
} // namespace

namespace statsreport {

chart::Data monthly(const statistics::Report& r)
{
    chart::Data d{Texts::tr("每月借阅"), {}, {{Texts::tr("借阅次数"), QColor(0x3a, 0x6e, 0xa5), {}}, {Texts::tr("归还次数"), QColor(0xe0, 0x8a, 0x2c), {}}}};
    // The series are addressed by position, 0 for loans and 1 for returns, as in the initializer
    // above. Each month adds one label and one value to both, so the lists stay equally long.
    for (const statistics::Month& m : r.months) {
        d.labels << m.month;
        d.series[0].values.push_back(m.loans);
        d.series[1].values.push_back(m.returns);
    }
    return d;
}

chart::Data byCategory(const statistics::Report& r)
{
    chart::Data d{Texts::tr("图书类别借阅次数"), {}, {{Texts::tr("借阅次数"), QColor(0x3a, 0x6e, 0xa5), {}}}, true};
    for (const statistics::Category& c : r.bookCategories) {
        d.labels << c.name;
        d.series[0].values.push_back(c.loans);
    }
    return d;
}

// No size is set here; Pages sets its own for body and headings.
QFont baseFont()
{
    QFont f;
    f.setFamilies({u"Noto Sans CJK SC"_s, u"WenQuanYi Micro Hei"_s});
    f.setStyleHint(QFont::SansSerif);
    return f;
}

namespace {
// The pages of one pass: a first pass without a painter counts them, so
// that the second can write "第 N 页 共 M 页" under each.
class Pages {
public:
    // p is null in the counting pass. Both passes measure with dev, so their pages break at the
    // same places.
    Pages(QPagedPaintDevice& dev, QPainter* p, int total) : dev_(dev), p_(p), total_(total)
    {
        body_ = baseFont();
        body_.setPointSizeF(9.5);
        bold_ = body_;
        bold_.setBold(true);
        heading_ = body_;
        heading_.setPointSizeF(15);
        heading_.setBold(true);
        line_ = QFontMetricsF(body_, &dev).height() * 1.35;
        width_ = dev.width();
        // The page number's line stays free at the foot of every page.
        height_ = dev.height() - line_ * 1.5;
    }
    int pages() const { return pages_; }
    qreal width() const { return width_; }

    void newPage()
    {
        // The footer of the page being left is written first, since that page cannot be drawn on
        // after newPage(). The first page needs no call to the device, because the painter already
        // stands on it.
        if (pages_ > 0) {
            footer();
            if (p_) dev_.newPage();
        }
        ++pages_;
        y_ = 0;
    }
    void finish()
    {
        // No newPage() follows the last page, so its footer is written here, which has to happen
        // before the painter ends.
        if (pages_ > 0) footer();
    }
    // To be called before a block of height h is drawn. A block taller than a page is put on a new
    // one but not split.
    void need(qreal h)
    {
        if (pages_ == 0 || y_ + h > height_) newPage();
    }
    void text(const QString& s, const QFont& f, Qt::Alignment align = Qt::AlignLeft)
    {
        const qreal h = QFontMetricsF(f, &dev_).height() * 1.4;
        need(h);
        if (p_) {
            p_->setFont(f);
            p_->drawText(QRectF(0, y_, width_, h), align | Qt::AlignVCenter, s);
        }
        // Stands outside the test of p_ because the counting pass must move on by the same height.
        y_ += h;
    }
    void gap(qreal lines) { y_ += line_ * lines; }
    void chartBlock(const chart::Data& d)
    {
        // A horizontal chart takes the height its rows need, at most a page.
        const qreal h = d.horizontal ? std::min(chart::preferredHeight(d, width_, body_), height_) : width_ * 0.42;
        need(h);
        if (p_) chart::paint(*p_, QRectF(0, y_, width_, h), d, body_);
        y_ += h + line_;
    }
    void table(const statistics::Table& t)
    {
        // Room for three lines keeps the table's name on the same page as its headings.
        need(line_ * 3);
        text(t.name, bold_);
        // Column widths by content, numbers narrow; the rest shares the page.
        const int n = int(t.columns.size());
        std::vector<qreal> share(static_cast<size_t>(n));
        qreal total = 0;
        // Two text columns and three numeric ones give a total of 2 × 2.5 + 3 = 8, so a text
        // column gets 2.5/8 of the width and a numeric one 1/8.
        for (int c = 0; c < n; ++c) total += share[size_t(c)] = t.numeric[size_t(c)] ? 1.0 : 2.5;
        // One edge more than there are columns, so that column c runs from x[c] to x[c + 1].
        std::vector<qreal> x(size_t(n) + 1, 0);
        for (int c = 0; c < n; ++c) x[size_t(c) + 1] = x[size_t(c)] + width_ * share[size_t(c)] / total;
        auto row = [&](const QStringList& cells, const QFont& f, bool header) {
            if (p_) {
                p_->setFont(f);
                const QFontMetricsF fm(f, &dev_);
                for (int c = 0; c < n; ++c) {
                    // A cell ends 0.3 of a line short of the next column, and longer text is
                    // elided, so each row stays exactly one line high.
                    const qreal w = x[size_t(c) + 1] - x[size_t(c)] - line_ * 0.3;
                    const QString shown = header || t.numeric[size_t(c)] ? cells[c] : notices::field(cells[c]);
                    p_->drawText(QRectF(x[size_t(c)], y_, w, line_),
                                 (t.numeric[size_t(c)] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                                 fm.elidedText(shown, Qt::ElideRight, w));
                }
            }
            y_ += line_;
        };
        auto header = [&] {
            row(t.columns, bold_, true);
            if (p_) p_->drawLine(QPointF(0, y_), QPointF(width_, y_));
        };
        header();
        for (const QStringList& r : t.rows) {
            // need() would not do here, because a continued table has to repeat its name and
            // headings before the row.
            if (y_ + line_ > height_) {
                newPage();
                text(t.name + Texts::tr("（续）"), bold_);
                header();
            }
            row(r, body_, false);
        }
        if (t.rows.empty()) text(Texts::tr("（无）"), body_);
        gap(1);
    }

    QFont body_, bold_, heading_;

private:
    void footer()
    {
        // height_ ends 1.5 lines above the foot of the page; the number starts half a line below
        // it and is one line high, so it just fits.
        if (!p_) return;
        p_->setFont(body_);
        p_->drawText(QRectF(0, height_ + line_ * 0.5, width_, line_), Qt::AlignHCenter | Qt::AlignVCenter,
                     Texts::tr("第 %1 页 共 %2 页").arg(pages_).arg(total_));
    }

    QPagedPaintDevice& dev_;
    QPainter* p_;
    int total_ = 0;
    qreal width_ = 0, height_ = 0, y_ = 0, line_ = 0;
    int pages_ = 0;
};

void layout(Pages& pages, const statistics::Report& r, const Contents& contents)
{
    const QString title = r.library.isEmpty() ? Texts::tr("借阅统计") : notices::field(r.library) + Texts::tr(" 借阅统计");
    pages.text(title, pages.heading_, Qt::AlignHCenter);
    pages.text(Texts::tr("统计期间：%1 至 %2　　制表日期：%3").arg(values::formatDate(r.options.from), values::formatDate(r.options.to),
                                                      values::formatDate(r.options.today)),
               pages.body_, Qt::AlignHCenter);
    pages.gap(0.5);
    const auto tables = statistics::tables(r);
    // The first table is printed ahead of the charts and taken without a check, so
    // statistics::tables() must return at least one.
    pages.table(tables[0]);
    pages.chartBlock(monthly(r));
    pages.chartBlock(byCategory(r));
    for (size_t i = 1; i < tables.size(); ++i) {
        // The list of books never lent can run to every book of the
        // library: on paper only when asked for, otherwise its count.
        if (tables[i].name == QCoreApplication::translate("statistics", "从未借出") && !contents.neverLent) {
            pages.text(Texts::tr("从未借出：共 %1 册（本报表未列出）").arg(tables[i].rows.size()), pages.bold_);
            continue;
        }
        pages.table(tables[i]);
    }
}

void layoutBureau(Pages& pages, const collection::Bureau& b)
{
    pages.text(b.library.isEmpty() ? Texts::tr("藏书统计") : notices::field(b.library) + Texts::tr(" 藏书统计"), pages.heading_,
               Qt::AlignHCenter);
    pages.text(Texts::tr("按《中国图书馆分类法》（第五版）　　制表日期：%1").arg(values::formatDate(b.date)), pages.body_,
               Qt::AlignHCenter);
    pages.gap(0.5);
    for (const statistics::Table& t : bureauTables(b)) pages.table(t);
}
} // namespace

std::vector<statistics::Table> bureauTables(const collection::Bureau& b)
{
    std::vector<statistics::Table> out = collection::tables(b);
    for (statistics::Table& t : out) {
        // With copiesOver at 5 the name becomes "复本（多于 5 册的书目）". Tables with other names than
        // these two pass through unchanged.
        if (t.name == u"复本"_data) t.name += Texts::tr("（多于 %1 册的书目）").arg(b.options.copiesOver);
        if (t.name == u"剔旧候选"_data)
            t.name += Texts::tr("（%1 年以前出版、%2 年内没有借出）").arg(b.options.publishedBefore).arg(b.options.unlentYears);
    }
    return out;
}

int paintBureau(QPagedPaintDevice& device, const collection::Bureau& b)
{
    // Runs before the painter is opened and draws nothing. It needs no finish(), which would only
    // write a footer.
    Pages count(device, nullptr, 0);
    layoutBureau(count, b);
    QPainter p;
    if (!p.begin(&device)) throw DbError(Texts::tr("无法开始打印藏书统计"));
    Pages pages(device, &p, count.pages());
    layoutBureau(pages, b);
    pages.finish();
    p.end();
    return pages.pages();
}

int writeBureauPdf(const QString& file, const collection::Bureau& b, bool replace)
{
    return writeA4Pdf(file, Texts::tr("藏书统计"), replace, [&b](QPagedPaintDevice& device) { return paintBureau(device, b); });
}

int paint(QPagedPaintDevice& device, const statistics::Report& r, const Contents& contents)
{
    // Has to get the same report and contents as the second pass, or the total printed under the
    // pages would be wrong.
    Pages count(device, nullptr, 0);
    layout(count, r, contents);
    QPainter p;
    if (!p.begin(&device)) throw DbError(Texts::tr("无法开始打印统计报表"));
    Pages pages(device, &p, count.pages());
    layout(pages, r, contents);
    pages.finish();
    p.end();
    return pages.pages();
}

int writePdf(const QString& file, const statistics::Report& r, const Contents& contents, bool replace)
{
    return writeA4Pdf(file, Texts::tr("借阅统计"), replace,
                      [&r, &contents](QPagedPaintDevice& device) { return paint(device, r, contents); });
}

} // namespace statsreport
