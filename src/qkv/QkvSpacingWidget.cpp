#include "qkv/QkvSpacingWidget.h"

#include <QPainter>

QkvSpacingWidget::QkvSpacingWidget(QWidget* parent)
    : QWidget(parent)
{
}

QkvSpacingWidget::~QkvSpacingWidget() = default;

void QkvSpacingWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const int t = h / 3;

    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRect(0, t, w, t), bandColour_);
    painter.setBrush(dotColour_);
    painter.drawEllipse(QRect(0, t - w / 2, w, w));
    painter.drawEllipse(QRect(0, (2 * h) / 3 - w / 2, w, w));
}
