#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <vector>

class QPainter;

// A bar chart painted with QPainter: groups of bars (one per series) over
// labels, a value axis with round ticks, the value on each bar when there
// is room. A horizontal chart has one row per label, every label written
// beside its bar, and grows with its labels (preferredHeight). No widgets: the statistics screen's chart widget, its PNG and
// the printed report all paint through here.
namespace chart {

struct Series {
    QString name;
    QColor color;
    std::vector<qint64> values; // one per label
};
struct Data {
    QString title;
    QStringList labels;
    std::vector<Series> series;
    bool horizontal = false; // bars from the left, one row per label
};

// The tick step for values up to `max` with about `ticks` ticks: 1, 2 or
// 5 times a power of ten (a max of 0 gives 1).
qint64 niceStep(qint64 max, int ticks = 5);

// Paints the chart into `area`; `font` is the base font (its family
// should have Chinese glyphs), scaled to the area; text is never smaller
// than `minTextPixels` (a small chart on the screen stays legible).
// Returns how many labels were written (a vertical chart writes every
// k-th when they do not fit side by side; a horizontal one writes all).
int paint(QPainter& painter, const QRectF& area, const Data& data, const QFont& font, qreal minTextPixels = 0);

// The height a horizontal chart of this width needs to give every label a
// row of its text's height; 0 for a vertical chart, which fits any area.
qreal preferredHeight(const Data& data, qreal width, const QFont& font, qreal minTextPixels = 0);

} // namespace chart
