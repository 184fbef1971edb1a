/*
 * Draws one chart::Data through chart::paint, either on the widget or into an image for saving.
 * setData() stores the data, builds the spoken text and requests a repaint; the height of a
 * horizontal chart follows its rows and is worked out again after each resize.
 */
#include "chartview.h"
#include "statsreport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

ChartView::ChartView(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartView::setData(const chart::Data& data)
{
    data_ = data;
    QStringList said;
    for (int i = 0; i < data.labels.size(); ++i) {
        QStringList v;
        // A series shorter than the labels is skipped for the missing bars. Label A with X 3 and Y
        // 5 reads "A：X 3，Y 5".
        for (const chart::Series& s : data.series)
            if (i < int(s.values.size())) v << s.name + u' ' + QString::number(s.values[size_t(i)]);
        said << data.labels[i] + u'：' + v.join(u'，');
    }
    setAccessibleName(data.title);
    setAccessibleDescription(said.join(u'；'));
    fitHeight();
    update();
}

qreal ChartView::minText() const { return QFontMetricsF(font()).height() * 0.8; }

void ChartView::fitHeight()
{
    // The 12 is the 6 pixel margin paintEvent leaves on both sides, so the two must change
    // together.
    const int h = int(std::ceil(chart::preferredHeight(data_, width() - 12, font(), minText()))) + 12;
    setMinimumHeight(data_.horizontal ? std::max(h, minimumSizeHint().height()) : minimumSizeHint().height());
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

QImage ChartView::image(const QSize& wanted) const
{
    QSize size = wanted;
    // The chart gets 95% of the image, hence the division: rows needing 760 make the image 800
    // high.
    if (data_.horizontal)
        size.setHeight(std::max(size.height(), int(std::ceil(chart::preferredHeight(data_, size.width() * 0.95,
                                                                                     statsreport::baseFont()) / 0.95))));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    chart::paint(p, QRectF(QPointF(size.width() * 0.02, size.height() * 0.03), QSizeF(size) * 0.95), data_,
                 statsreport::baseFont());
    return img;
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    labelsShown_ = chart::paint(p, QRectF(rect()).adjusted(6, 6, -6, -6), data_, font(), minText());
}
