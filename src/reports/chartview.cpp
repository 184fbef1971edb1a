/*
 * Keeps a copy of the chart data and draws it through chart::paint, both for the widget and for a
 * separate image.
 */
#include "chartview.h"
#include "statsreport.h"

#include <QFontMetricsF>
#include <QPainter>

ChartView::ChartView(const QString& objectName, QWidget* parent) : QWidget(parent)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    // Qt does not clear the background with this set, so paintEvent() must fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartView::setData(const chart::Data& data)
{
    data_ = data;
    QStringList said;
    for (int i = 0; i < data.labels.size(); ++i) {
        QStringList v;
        // A series shorter than the labels is left out for the missing ones. Series A with 5 and B
        // with 3 are read as "A 5，B 3".
        for (const chart::Series& s : data.series)
            if (i < int(s.values.size())) v << s.name + u' ' + QString::number(s.values[size_t(i)]);
        said << data.labels[i] + u'：' + v.join(u'，');
    }
    setAccessibleName(data.title);
    setAccessibleDescription(said.join(u'；'));
    update();
}

QImage ChartView::image(const QSize& size) const
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    // At 1200 by 600 the chart starts at (24, 18) and measures 1140 by 570.
    chart::paint(p, QRectF(QPointF(size.width() * 0.02, size.height() * 0.03), QSizeF(size) * 0.95), data_,
                 statsreport::baseFont());
    return img;
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    chart::paint(p, QRectF(rect()).adjusted(6, 6, -6, -6), data_, font(), QFontMetricsF(font()).height() * 0.8);
}
