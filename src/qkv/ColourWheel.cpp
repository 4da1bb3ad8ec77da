#include "qkv/ColourWheel.h"

#include "raster/ColourSpace.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

float clampUnit(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

double degrees(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

}  // namespace

ColourWheel::ColourWheel(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

ColourWheel::~ColourWheel()
{
    delete wheelPixmap_;
    delete backBuffer_;
}

int ColourWheel::barTop() const
{
    return centreY_ + radius_ + 2;
}

int ColourWheel::barBottom() const
{
    return std::min(height() - 1, barTop() + barHeight_);
}

void ColourWheel::getColour(float* red, float* green, float* blue) const
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    hsvToRGB(hue_, saturation_, value_, r, g, b);
    if (red)
        *red = clampUnit(r);
    if (green)
        *green = clampUnit(g);
    if (blue)
        *blue = clampUnit(b);
}

void ColourWheel::emitColour()
{
    float r, g, b;
    getColour(&r, &g, &b);
    emit colourChanged(r, g, b);
}

void ColourWheel::setHueSaturation(float hue, float saturation)
{
    // fmod instead of stepping by 360: a huge or infinite hue would never
    // come into range that way.
    double h = std::isfinite(hue) ? std::fmod(static_cast<double>(hue), 360.0) : 0.0;
    if (h > 180.0)
        h -= 360.0;
    else if (h < -180.0)
        h += 360.0;
    hue_ = static_cast<float>(h);
    saturation_ = clampUnit(saturation);
    emitColour();
    update();
}

void ColourWheel::setValue(float value)
{
    value_ = clampUnit(value);
    emitColour();
    rebuildWheel(true);
    update();
}

void ColourWheel::setColour(float red, float green, float blue)
{
    rgbToHSV(red, green, blue, hue_, saturation_, value_);
    rebuildWheel(true);
    update();
}

void ColourWheel::reset()
{
    hue_ = 0.0f;
    saturation_ = 0.0f;
    value_ = 1.0f;
    rebuildWheel(true);
    update();
}

QSize ColourWheel::sizeHint() const
{
    return QSize(diameter_, diameter_ + barHeight_ + 2);
}

QSize ColourWheel::minimumSizeHint() const
{
    return QSize(51, barHeight_ + 53);
}

void ColourWheel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int a = std::max(3, width() - 1);
    const int b = std::max(3, height() - 1 - barHeight_ - 2);
    diameter_ = std::min(a, b);
    centreX_ = a / 2;
    centreY_ = b / 2;
    radius_ = diameter_ / 2 - 1;
}

void ColourWheel::rebuildWheel(bool force)
{
    if (diameter_ <= 0)
        return;
    if (!wheelPixmap_ || wheelPixmap_->width() != diameter_ || wheelPixmap_->height() != diameter_) {
        delete wheelPixmap_;
        wheelPixmap_ = new QPixmap(diameter_, diameter_);
    } else if (!force) {
        return;
    }

    QImage image(diameter_, diameter_, QImage::Format_RGB32);
    image.fill(palette().color(backgroundRole()));
    const int r = radius_;
    for (int y = -r; y <= r; ++y) {
        for (int x = -r; x <= r; ++x) {
            if (x * x + y * y > r * r)
                continue;
            const double d = std::sqrt(static_cast<double>(x * x + y * y));
            double h = degrees(std::atan2(static_cast<double>(-y), static_cast<double>(x)));
            if (h < 0.0)
                h += 360.0;
            // A disc of radius 0 is its single centre pixel: no saturation.
            const double s = r > 0 ? d / r : 0.0;
            float red, green, blue;
            hsvToRGB(static_cast<float>(h), static_cast<float>(s), value_, red, green, blue);
            image.setPixel(r + x, r + y,
                           qRgb(static_cast<int>(std::floor(clampUnit(red) * 255.0f)),
                                static_cast<int>(std::floor(clampUnit(green) * 255.0f)),
                                static_cast<int>(std::floor(clampUnit(blue) * 255.0f))));
        }
    }
    *wheelPixmap_ = QPixmap::fromImage(image);
}

void ColourWheel::paintEvent(QPaintEvent* event)
{
    rebuildWheel(false);
    if (event->rect().isEmpty())
        return;

    if (!backBuffer_ || backBuffer_->width() < width() || backBuffer_->height() < height()) {
        // Grows with the widget and never shrinks.
        const QSize newSize = backBuffer_ ? backBuffer_->size().expandedTo(size()) : size();
        delete backBuffer_;
        backBuffer_ = new QPixmap(newSize);
    }
    // The bar spans the widget, not the back buffer: a buffer kept from a
    // larger size would otherwise put the ramp and the pointer where the
    // mouse does not pick them.
    const int n = width();

    QPainter p(backBuffer_);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillRect(backBuffer_->rect(), palette().color(backgroundRole()));
    const int left = centreX_ - radius_;
    const int top = centreY_ - radius_;
    if (wheelPixmap_)
        p.drawPixmap(left, top, *wheelPixmap_);
    p.setPen(QPen(Qt::black));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(left, top, 2 * radius_ + 1, 2 * radius_ + 1));
    const int inner = radius_ - radius_ / 15;
    for (int k = 0; k < 6; ++k) {
        const double a = radians(60.0 * k);
        p.drawLine(QPointF(centreX_ + inner * std::cos(a), centreY_ - inner * std::sin(a)),
                   QPointF(centreX_ + radius_ * std::cos(a), centreY_ - radius_ * std::sin(a)));
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    const double hueRadians = radians(hue_);
    const int mx = static_cast<int>(std::lround(centreX_ + radius_ * std::cos(hueRadians) * saturation_));
    const int my = static_cast<int>(std::lround(centreY_ - radius_ * std::sin(hueRadians) * saturation_));
    p.fillRect(mx - 2, my - 2, 5, 5, Qt::black);
    p.fillRect(mx - 1, my - 1, 3, 3, Qt::white);

    const int top0 = barTop();
    const int bottom = barBottom();
    for (int i = 1; i <= n - 2; ++i) {
        const int grey = (i - 1) * 255 / (n - 2);
        p.setPen(QColor(grey, grey, grey));
        p.drawLine(i, top0, i, bottom);
    }
    p.setPen(QColor(127, 127, 127));
    p.drawLine(0, top0, n, top0);
    p.drawLine(0, bottom, n, bottom);
    p.drawLine(0, top0, 0, bottom);
    p.drawLine(n - 1, top0, n - 1, bottom);

    const int e = static_cast<int>(std::floor((n - 2) * value_));
    for (int k = -3; k <= 3; ++k) {
        const int c = e + 1 + k;
        const int len = 3 - std::abs(k);
        p.setPen(Qt::black);
        p.drawLine(c, top0, c, top0 + len);
        p.setPen(Qt::white);
        p.drawLine(c, bottom, c, bottom - len);
    }
    p.end();

    QPainter w(this);
    w.drawPixmap(0, 0, *backBuffer_);
}

void ColourWheel::pickValue(int x)
{
    // A widget 2 pixels wide or less has no bar interior; treat it as one
    // column rather than dividing by zero.
    const int span = std::max(width() - 2, 1);
    setValue(static_cast<float>(x - 1) / static_cast<float>(span));
}

void ColourWheel::pickHueSaturation(int x, int y)
{
    const int dx = x - centreX_;
    const int dy = y - centreY_;
    const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    const double h = degrees(std::atan2(static_cast<double>(-dy), static_cast<double>(dx)));
    // With a disc of radius 0 every point off the centre lies beyond the rim.
    const double s = radius_ > 0 ? std::min(d / radius_, 1.0) : (d > 0.0 ? 1.0 : 0.0);
    setHueSaturation(static_cast<float>(h), static_cast<float>(s));
}

void ColourWheel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || dragMode_ != 0)
        return;
    const QPoint pos = event->position().toPoint();
    if (pos.y() >= barTop() && pos.y() <= barBottom()) {
        pickValue(pos.x());
        dragMode_ = 2;
        return;
    }
    const int dx = pos.x() - centreX_;
    const int dy = pos.y() - centreY_;
    if (std::sqrt(static_cast<double>(dx * dx + dy * dy)) < radius_) {
        pickHueSaturation(pos.x(), pos.y());
        dragMode_ = 1;
    }
}

void ColourWheel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (dragMode_ == 2)
        pickValue(pos.x());
    else if (dragMode_ == 1)
        pickHueSaturation(pos.x(), pos.y());
}

void ColourWheel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragMode_ = 0;
}
