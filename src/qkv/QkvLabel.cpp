#include "qkv/QkvLabel.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>

QkvLabel::QkvLabel(const QString& text, QWidget* parent, int orientation, const char* name)
    : QLabel(parent), orientation_(orientation)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (!isVertical()) {
        setText(text);
        return;
    }
    const QPalette palette = QApplication::palette();
    enabledPixmap_ = renderVertical(text, palette.color(QPalette::Active, QPalette::Text));
    disabledPixmap_ = renderVertical(text, palette.color(QPalette::Active, QPalette::Window));
    setPixmap(isEnabled() ? enabledPixmap_ : disabledPixmap_);
}

QkvLabel::~QkvLabel() = default;

QPixmap QkvLabel::renderVertical(const QString& text, const QColor& colour) const
{
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    if (w <= 0 || h <= 0)
        return QPixmap();

    QImage source(w, h, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.setFont(font());
        painter.setPen(colour);
        painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter, text);
    }

    QImage turned(h, w, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < w; ++y) {
        auto* out = reinterpret_cast<QRgb*>(turned.scanLine(y));
        for (int x = 0; x < h; ++x)
            out[x] = reinterpret_cast<const QRgb*>(source.constScanLine(x))[w - 1 - y];
    }
    return QPixmap::fromImage(turned);
}

void QkvLabel::changeEvent(QEvent* event)
{
    if (isVertical() && event->type() == QEvent::EnabledChange)
        setPixmap(isEnabled() ? enabledPixmap_ : disabledPixmap_);
    QLabel::changeEvent(event);
}
