/*
 * Lays out and paints bar charts, vertical or horizontal, from one Data value. paint() draws the
 * vertical form itself and hands the horizontal one to paintHorizontal(), which asks
 * preferredHeight() how much room the rows want and shrinks its text when the area is lower. Both
 * scale their fonts from one unit, set aside room for title and labels, and map values onto the
 * rest through an axis that ends on a multiple of niceStep(). The painter's state is saved before
 * drawing and restored on each way out.
 */
#include "chart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace chart {

// Takes the first of 1, 2, 5 or 10 times a power of ten that reaches max / ticks. For 120 and 5
// ticks the raw step is 24 and the power 10: 20 is too small, so the step is 50.
qint64 niceStep(qint64 max, int ticks)
{
    // Keeps zero away from the logarithm and from the division.
    if (max <= 0 || ticks < 1) return 1;
    const double raw = double(max) / ticks;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    qint64 step = 1;
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        // Steps are whole numbers of at least 1. For a max of 3 the raw step is 0.6 and the power
        // 0.1, and the result is still 1, so the axis loops always advance.
        step = std::max<qint64>(1, qint64(std::llround(m * power)));
        if (m * power >= raw) break;
    }
    return step;
}

namespace {
// Long labels (titles, category names) are cut with an ellipsis, never
// allowed to run into their neighbours.
QString fitted(const QFontMetricsF& fm, const QString& text, qreal width)
{
    // The columns around a label can leave no width or a negative one, hence the floor of one
    // pixel.
    return fm.elidedText(text, Qt::ElideRight, std::max<qreal>(width, 1));
}

// A horizontal chart's text follows its width alone, so that its height
// can follow the number of rows.
qreal horizontalUnit(qreal width, qreal minTextPixels) { return std::max({width / 60, minTextPixels / 1.1, qreal(1)}); }

// Starts from 0, so negative values do not count and a chart without values gives 0.
qreal maxOf(const Data& data)
{
    qint64 max = 0;
    for (const Series& s : data.series)
        for (qint64 v : s.values) max = std::max(max, v);
    return qreal(max);
}

int paintHorizontal(QPainter& p, const QRectF& area, const Data& data, const QFont& base, qreal minTextPixels)
{
    qreal unit = horizontalUnit(area.width(), minTextPixels);
    const int n = int(data.labels.size());
    // An area lower than the rows need (a page) makes the text smaller, never fewer.
    const qreal need = preferredHeight(data, area.width(), base, minTextPixels);
    // Here the height wins over minTextPixels: rows that need 1000 in an area 500 high halve the
    // unit, though never below 1.
    if (need > area.height() && need > 0) unit = std::max<qreal>(1, unit * area.height() / need);
    QFont font(base);
    font.setPixelSize(std::max(1, int(unit * 1.1)));
    QFont titleFont(font);
    titleFont.setPixelSize(std::max(1, int(unit * 1.4)));
    titleFont.setBold(true);
    const QFontMetricsF fm(font, p.device()), tfm(titleFont, p.device());
    qreal top = area.top();
    if (!data.title.isEmpty()) {
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), top, area.width(), tfm.height()), Qt::AlignCenter,
                   fitted(tfm, data.title, area.width()));
        top += tfm.height() + unit * 0.4;
    }
    p.setFont(font);
    const qint64 max = qint64(maxOf(data));
    const qint64 step = niceStep(max);
    // Rounds max up to a whole number of steps: 37 with a step of 10 gives (37 + 9) / 10 * 10 =
    // 40. When every value is 0 the axis ends at 1, which keeps the division in xOf valid.
    const qint64 axisMax = std::max<qint64>(step, (max + step - 1) / step * step);
    qreal widest = 0;
    for (const QString& l : data.labels) widest = std::max(widest, fm.horizontalAdvance(l));
    const qreal labelW = std::min(widest + unit, area.width() * 0.35);
    // Kept free right of the plot, so that the number beside a bar reaching the axis end still
    // fits in the area.
    const qreal valueW = fm.horizontalAdvance(QString::number(axisMax)) + unit;
    const qreal rowH = n > 0 ? (area.bottom() - top - fm.height() * 1.2) / n : 0;
    const QRectF plot(area.left() + labelW, top, area.width() - labelW - valueW, rowH * n);
    // The title may be on the paper already; 0 tells the caller that no label was written.
    if (plot.width() <= 1 || n == 0 || data.series.empty()) return 0;
    auto xOf = [&](qint64 v) { return plot.left() + plot.width() * double(v) / double(axisMax); };

    // The value axis along the bottom: a grid line and a number at every tick.
    for (qint64 v = 0; v <= axisMax; v += step) {
        const qreal x = xOf(v);
        p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 0));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(x - valueW, plot.bottom(), valueW * 2, fm.height() * 1.2), Qt::AlignHCenter | Qt::AlignVCenter,
                   QString::number(v));
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(plot.topLeft(), plot.bottomLeft());
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    // The bars share 70% of a row, with 15% blank above and below. In a row 40 high, two series
    // get 14 each, from 6 to 34.
    const qreal barH = rowH * 0.7 / qreal(data.series.size());
    for (int i = 0; i < n; ++i) {
        const qreal y = plot.top() + rowH * i;
        p.drawText(QRectF(area.left(), y, labelW - unit * 0.5, rowH), Qt::AlignRight | Qt::AlignVCenter,
                   fitted(fm, data.labels[i], labelW - unit * 0.5));
        for (size_t s = 0; s < data.series.size(); ++s) {
            // A series with fewer values than labels counts as 0 for the rest.
            const qint64 v = i < int(data.series[s].values.size()) ? data.series[s].values[size_t(i)] : 0;
            const QRectF bar(plot.left(), y + rowH * 0.15 + barH * qreal(s), xOf(v) - plot.left(), barH);
            p.fillRect(bar, data.series[s].color);
            p.drawText(QRectF(bar.right() + unit * 0.3, bar.top(), valueW, barH), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::number(v));
        }
    }
    return n;
}
} // namespace

// The font sizes here must stay the same as in paintHorizontal(), which compares this height with
// its area before choosing its unit.
qreal preferredHeight(const Data& data, qreal width, const QFont& base, qreal minTextPixels)
{
    if (!data.horizontal) return 0;
    const qreal unit = horizontalUnit(width, minTextPixels);
    QFont font(base), titleFont(base);
    font.setPixelSize(std::max(1, int(unit * 1.1)));
    titleFont.setPixelSize(std::max(1, int(unit * 1.4)));
    titleFont.setBold(true);
    const QFontMetricsF fm(font), tfm(titleFont);
    const qreal title = data.title.isEmpty() ? 0 : tfm.height() + unit * 0.4;
    // A row of 1.5 lines per label and series, the axis numbers below.
    const qreal perRow = fm.height() * (1.0 + 0.5 * qreal(std::max<size_t>(1, data.series.size())));
    // Ten labels with two series take 10 rows of 2 lines, plus 1.4 lines for the axis and the
    // title. Without labels, one row is still counted.
    return title + perRow * qreal(std::max<qsizetype>(1, data.labels.size())) + fm.height() * 1.4;
}

int paint(QPainter& p, const QRectF& area, const Data& data, const QFont& base, qreal minTextPixels)
{
    if (data.horizontal) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        const int written = paintHorizontal(p, area, data, base, minTextPixels);
        p.restore();
        return written;
    }
    int written = 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Sizes follow the area, so the screen, a PNG and a page look alike.
    const qreal unit = std::max({std::min(area.width() / 60, area.height() / 30), minTextPixels / 1.1, qreal(1)});
    // An area of 1200 by 450 gives a unit of min(20, 15) = 15 and text of 16 pixels. Dividing
    // minTextPixels by 1.1 above cancels the factor used here.
    QFont font(base);
    font.setPixelSize(std::max(1, int(unit * 1.1)));
    QFont titleFont(font);
    titleFont.setPixelSize(std::max(1, int(unit * 1.4)));
    titleFont.setBold(true);
    const QFontMetricsF fm(font, p.device()), tfm(titleFont, p.device());

    qreal top = area.top();
    if (!data.title.isEmpty()) {
        p.setFont(titleFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), top, area.width(), tfm.height()), Qt::AlignCenter,
                   fitted(tfm, data.title, area.width()));
        top += tfm.height() + unit * 0.4;
    }
    // The legend, one entry per series, centred.
    p.setFont(font);
    if (data.series.size() > 1) {
        // The whole width is measured first to find the centred start. The drawing loop must
        // advance x by the same amounts, or the legend drifts off centre.
        qreal w = 0;
        for (const Series& s : data.series) w += fm.height() * 1.6 + fm.horizontalAdvance(s.name) + unit;
        qreal x = area.center().x() - w / 2;
        for (const Series& s : data.series) {
            p.fillRect(QRectF(x, top + fm.height() * 0.2, fm.height() * 1.2, fm.height() * 0.6), s.color);
            x += fm.height() * 1.6;
            p.setPen(Qt::black);
            p.drawText(QPointF(x, top + fm.ascent()), s.name);
            x += fm.horizontalAdvance(s.name) + unit;
        }
        top += fm.height() + unit * 0.4;
    }

    qint64 max = 0;
    for (const Series& s : data.series)
        for (qint64 v : s.values) max = std::max(max, v);
    const qint64 step = niceStep(max);
    const qint64 axisMax = std::max<qint64>(step, (max + step - 1) / step * step);
    const qreal axisW = fm.horizontalAdvance(QString::number(axisMax)) + unit;
    const qreal labelH = fm.height() * 1.2;
    // One text line stays free above the plot for the number over a bar that reaches the axis end.
    const QRectF plot(area.left() + axisW, top + fm.height(), area.width() - axisW - unit * 0.5,
                      area.bottom() - labelH - top - fm.height());
    if (plot.width() <= 1 || plot.height() <= 1) {
        p.restore();
        return 0;
    }
    auto yOf = [&](qint64 v) { return plot.bottom() - plot.height() * double(v) / double(axisMax); };

    // The value axis: a grid line and a number at every tick.
    p.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 0));
    for (qint64 v = 0; v <= axisMax; v += step) {
        const qreal y = yOf(v);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        // The number needs a black pen; restoring brings back the grey one for the next grid line.
        p.save();
        p.setPen(Qt::black);
        p.drawText(QRectF(area.left(), y - fm.height() / 2, axisW - unit * 0.3, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        p.restore();
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());

    const int n = int(data.labels.size());
    if (n == 0 || data.series.empty()) {
        p.restore();
        return 0;
    }
    const qreal groupW = plot.width() / n;
    const qreal barW = groupW * 0.8 / qreal(data.series.size());
    // Labels that do not fit side by side: only every k-th is written.
    qreal widest = 0;
    for (const QString& l : data.labels) widest = std::max(widest, fm.horizontalAdvance(l));
    // The widest label counts for at most eight 中; longer ones are cut instead. With a widest
    // label of 90 under that cap and groups 40 wide, ceil(2.25) = 3, so labels 0, 3, 6 and so on
    // are written.
    const int every = std::max(1, int(std::ceil(std::min(widest, fm.horizontalAdvance(u'中') * 8) / std::max<qreal>(groupW, 1))));
    // Decided once from the largest value, so numbers appear over all the nonzero bars or over
    // none.
    const bool values = barW >= fm.horizontalAdvance(QString::number(max)) * 0.9;
    for (int i = 0; i < n; ++i) {
        const qreal gx = plot.left() + groupW * i + groupW * 0.1;
        for (size_t s = 0; s < data.series.size(); ++s) {
            const qint64 v = i < int(data.series[s].values.size()) ? data.series[s].values[size_t(i)] : 0;
            // y grows downwards, so the value's position is the bar's top and the height runs from
            // there to the base line.
            const QRectF bar(gx + barW * qreal(s), yOf(v), barW, plot.bottom() - yOf(v));
            p.fillRect(bar, data.series[s].color);
            if (values && v > 0)
                p.drawText(QRectF(bar.left() - barW, bar.top() - fm.height(), barW * 3, fm.height()),
                           Qt::AlignHCenter | Qt::AlignBottom, QString::number(v));
        }
        if (i % every == 0) {
            ++written;
            // The box spans `every` groups, centred on group i. With 3 groups of 40 it starts 40
            // before the group and is 120 wide, so its middle is the group's middle.
            p.drawText(QRectF(plot.left() + groupW * i - groupW * (every - 1) / 2.0, plot.bottom(), groupW * every, labelH),
                       Qt::AlignHCenter | Qt::AlignVCenter, fitted(fm, data.labels[i], groupW * every));
        }
    }
    p.restore();
    return written;
}

} // namespace chart
