#include "qkv/ButtonIcons.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QToolTip>
#include <QWidget>

#include <array>
#include <cmath>

namespace {

QImage decodeIcon(int byteCount, const unsigned int* data)
{
    if (!data || byteCount <= 0)
        return QImage();
    QByteArray bytes(byteCount, Qt::Uninitialized);
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<char>(data[i] & 0xffu);
    QImage image;
    image.loadFromData(bytes);
    return image;
}

// The image composited over the colour; foreground gives the red, green and
// blue the image shows where it is opaque.
template <typename Foreground>
QPixmap compositedOver(const QImage& source, const QColor& colour, Foreground foreground)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(image.size(), QImage::Format_RGB32);
    const float cr = static_cast<float>(colour.red());
    const float cg = static_cast<float>(colour.green());
    const float cb = static_cast<float>(colour.blue());
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const float a = static_cast<float>(qAlpha(in[x])) / 255.0f;
            const float b = 1.0f - a;
            const std::array<float, 3> f = foreground(in[x]);
            line[x] = qRgba(static_cast<int>(cr * b + f[0] * a), static_cast<int>(cg * b + f[1] * a),
                            static_cast<int>(cb * b + f[2] * a), 255);
        }
    }
    return QPixmap::fromImage(out);
}

// The image composited over the colour.
QPixmap tinted(const QImage& source, const QColor& colour)
{
    return compositedOver(source, colour, [](QRgb pixel) {
        return std::array<float, 3>{static_cast<float>(qRed(pixel)), static_cast<float>(qGreen(pixel)),
                                    static_cast<float>(qBlue(pixel))};
    });
}

// The image's luminance composited over the colour.
QPixmap grey(const QImage& source, const QColor& colour)
{
    return compositedOver(source, colour, [](QRgb pixel) {
        // Double precision and this order of terms: a grey of 128 sums to
        // just below 128 and becomes 127.
        const double luminance = std::trunc(qGreen(pixel) * 0.587 + qRed(pixel) * 0.299 + qBlue(pixel) * 0.114);
        const float g = static_cast<float>(luminance);
        return std::array<float, 3>{g, g, g};
    });
}

QIcon iconFromImages(const QImage& on, const QImage& off, const QPalette& palette)
{
    QIcon icon;
    const QColor activeDark = palette.color(QPalette::Active, QPalette::Dark);
    const QColor activeButton = palette.color(QPalette::Active, QPalette::Button);
    icon.addPixmap(tinted(on, activeDark), QIcon::Normal, QIcon::On);
    icon.addPixmap(tinted(off, activeButton), QIcon::Normal, QIcon::Off);
    icon.addPixmap(tinted(on, activeDark), QIcon::Active, QIcon::On);
    icon.addPixmap(tinted(off, activeButton), QIcon::Active, QIcon::Off);
    icon.addPixmap(grey(on, palette.color(QPalette::Disabled, QPalette::Dark)), QIcon::Disabled, QIcon::On);
    icon.addPixmap(grey(off, palette.color(QPalette::Disabled, QPalette::Button)), QIcon::Disabled, QIcon::Off);
    return icon;
}

QPalette paletteOf(QWidget* widget)
{
    if (!widget)
        return QPalette();
    // The style sets the palette when it polishes the widget.
    widget->ensurePolished();
    return widget->palette();
}

void sizeWidget(QWidget* widget, const QSize& imageSize)
{
    if (!widget)
        return;
    widget->setFixedSize(imageSize.width() + 4, imageSize.height() + 4);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setIconSize(imageSize);
}

} // namespace

void setWidgetToolTip(QWidget* widget, const QString& text)
{
    const QColor paleYellow(255, 255, 220);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::Active, QPalette::Window, paleYellow);
    palette.setColor(QPalette::Inactive, QPalette::Window, paleYellow);
    // Qt 6 fills tool tips from ToolTipBase; it takes the same colour.
    palette.setColor(QPalette::Active, QPalette::ToolTipBase, paleYellow);
    palette.setColor(QPalette::Inactive, QPalette::ToolTipBase, paleYellow);
    QToolTip::setPalette(palette);
    if (widget)
        widget->setToolTip(text);
}

QIcon makeButtonIcon(int byteCount, const unsigned int* data, QWidget* widget)
{
    const QImage image = decodeIcon(byteCount, data);
    if (image.isNull())
        return QIcon();
    const QIcon icon = iconFromImages(image, image, paletteOf(widget));
    sizeWidget(widget, image.size());
    return icon;
}

QIcon makeButtonIcon(int byteCountOn, const unsigned int* dataOn, int byteCountOff, const unsigned int* dataOff,
                     QWidget* button)
{
    const QImage on = decodeIcon(byteCountOn, dataOn);
    const QImage off = decodeIcon(byteCountOff, dataOff);
    if (on.isNull() || off.isNull())
        return QIcon();
    const QIcon icon = iconFromImages(on, off, paletteOf(button));
    sizeWidget(button, on.size());
    return icon;
}

QIcon makeIconFromImage(const QImage& image, const QPalette& palette)
{
    if (image.isNull())
        return QIcon();
    return iconFromImages(image, image, palette);
}

QIcon emptyIcon()
{
    return QIcon();
}

void postMouseReleaseEvent(QWidget* widget)
{
    if (!widget)
        return;
    const QPoint global = QCursor::pos();
    const QPoint local = widget->mapFromGlobal(global);
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(local), QPointF(global),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}
