#pragma once

#include <QColor>
#include <QWidget>

class QBrush;
class QPainter;
class QRect;

// The rounded two-tone panel painted behind a group of controls of the
// colour-correction editors: an outer box and, 8 pixels in, an inner one.
class QkvBackgroundWidget : public QWidget
{
public:
    explicit QkvBackgroundWidget(QWidget* parent);
    ~QkvBackgroundWidget() override;

    // Fills a box with rounded corners that covers the rectangle's full
    // pixel extent, right and bottom edges included, antialiased.
    static void drawRoundedBox(QPainter& painter, const QRect& rect, const QBrush& brush, float radius);

    // Set directly by the owners.
    QColor outerColour_{55, 55, 55};
    QColor innerColour_{0, 0, 0, 0};

protected:
    void paintEvent(QPaintEvent* event) override;
};
