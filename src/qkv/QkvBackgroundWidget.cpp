#include "qkv/QkvBackgroundWidget.h"

#include <QPainter>
#include <QPainterPath>

QkvBackgroundWidget::QkvBackgroundWidget(QWidget* parent)
    : QWidget(parent)
{
}

QkvBackgroundWidget::~QkvBackgroundWidget() = default;

void QkvBackgroundWidget::drawRoundedBox(QPainter& painter, const QRect& rect, const QBrush& brush, float radius)
{
    const qreal left = rect.left();
    const qreal top = rect.top();
    const qreal w = rect.width();
    const qreal h = rect.height();
    const qreal r = radius;
    const qreal d = 2 * r;

    QPainterPath path;
    path.moveTo(left + w - r, top);
    path.arcTo(QRectF(left + w - d, top, d, d), 90, -90);
    path.lineTo(left + w, top + h - r);
    path.arcTo(QRectF(left + w - d, top + h - d, d, d), 0, -90);
    path.lineTo(left + r, top + h);
    path.arcTo(QRectF(left, top + h - d, d, d), 270, -90);
    path.lineTo(left, top + r);
    path.arcTo(QRectF(left, top, d, d), 180, -90);
    path.closeSubpath();

    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, brush);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void QkvBackgroundWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    drawRoundedBox(painter, QRect(0, 0, width(), height()), outerColour_, 4.0f);
    if (width() > 16 && height() > 16)
        drawRoundedBox(painter, QRect(8, 8, width() - 16, height() - 16), innerColour_, 4.0f);
}
