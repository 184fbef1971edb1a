#pragma once
#include "chart.h"

#include <QImage>
#include <QWidget>

// A bar chart on the screen: paints chart::Data, as the page and the PNG do.
// Screen readers are given the title and every bar's value as text.
class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(const QString& objectName, QWidget* parent = nullptr);
    void setData(const chart::Data& data);
    const chart::Data& data() const { return data_; }
    // The chart drawn on a white image of the given size, for saving as PNG.
    // A horizontal chart is as high as its rows need at that width, at least.
    QImage image(const QSize& size = QSize(1200, 600)) const;
    QSize sizeHint() const override { return {420, 260}; }
    QSize minimumSizeHint() const override { return {240, 160}; }

    // Labels the last paint wrote.
    int labelsShown() const { return labelsShown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A horizontal chart grows with its rows (its scroll area scrolls).
    void fitHeight();
    qreal minText() const;
    chart::Data data_;
    int labelsShown_ = 0;
};
