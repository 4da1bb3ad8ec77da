#include "qkv/ColourBandStrip.h"

#include "qkv/ColourBandWidget.h"
#include "raster/ColourSpace.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

int toByte(float v)
{
    const double scaled = std::floor(static_cast<double>(v) * 255.0 + 0.5);
    if (!(scaled >= 0.0))
        return 0;
    return scaled > 255.0 ? 255 : static_cast<int>(scaled);
}

}  // namespace

ColourBandStrip::ColourBandStrip(ColourBandWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumHeight(30);
}

void ColourBandStrip::setColourSpace(int colourSpace, int channel)
{
    colourSpace_ = colourSpace;
    channel_ = channel;
    update();
}

void ColourBandStrip::setMarkers(const std::vector<ColourTriple>& colours)
{
    markers_.clear();
    markers_.reserve(colours.size());
    const int c = std::clamp(channel_, 0, 2);
    for (const ColourTriple& colour : colours)
        markers_.push_back(colour[static_cast<size_t>(c)]);
    update();
}

void ColourBandStrip::setCurve(const Curve& curve)
{
    curve_ = curve;
    update();
}

QColor ColourBandStrip::colourAt(float x) const
{
    int rgb[3] = {0, 0, 0};
    float r = 0.0f, g = 0.0f, b = 0.0f;
    bool converted = true;
    switch (colourSpace_) {
    case 0:
        converted = false;
        rgb[std::clamp(channel_, 0, 2)] = toByte(x);
        break;
    case 1:
        if (channel_ == 0)
            yuvToRGB(x, 0.0f, 0.0f, r, g, b);
        else if (channel_ == 1)
            yuvToRGB(0.5f, 0.872f * x - 0.436f, 0.0f, r, g, b);
        else
            yuvToRGB(0.5f, 0.0f, 1.23f * x - 0.615f, r, g, b);
        break;
    case 2:
        if (channel_ == 0)
            yiqToRGB(x, 0.0f, 0.0f, r, g, b);
        else if (channel_ == 1)
            yiqToRGB(0.5f, 1.192f * x - 0.596f, 0.0f, r, g, b);
        else
            yiqToRGB(0.5f, 0.0f, 1.046f * x - 0.523f, r, g, b);
        break;
    case 3:
        if (channel_ == 0)
            hslToRGB(360.0f * x, 0.5f, 1.0f, r, g, b);
        else if (channel_ == 1)
            hslToRGB(0.0f, x, 0.0f, r, g, b);
        else
            hslToRGB(0.0f, 0.5f, x, r, g, b);
        break;
    default:
        converted = false;
        break;
    }
    if (converted) {
        rgb[0] = toByte(r);
        rgb[1] = toByte(g);
        rgb[2] = toByte(b);
    }
    if (!isEnabled()) {
        for (int& c : rgb)
            c = (c + 100) / 2;
    }
    return QColor(rgb[0], rgb[1], rgb[2], 255);
}

int ColourBandStrip::curveTop(int column, int width, int height) const
{
    int k = static_cast<int>(std::floor(255.0 * column / (width - 1) + 0.5));
    k = std::clamp(k, 0, curveSize - 1);
    return static_cast<int>(std::floor((1.0 - curve_[static_cast<size_t>(k)]) * height + 0.5));
}

void ColourBandStrip::paintEvent(QPaintEvent* event)
{
    const int w = width();
    const int h = height();
    if (w <= 1)
        return;
    const QRect area = event->rect();
    const int first = std::max(area.left(), 0);
    const int last = std::min(area.right(), w - 1);

    QPainter p(this);
    for (int i = first; i <= last; ++i) {
        const QColor colour = colourAt(static_cast<float>(i) / static_cast<float>(w - 1));
        p.setPen(colour);
        p.drawLine(i, 0, i, h);
        p.setPen(QColor((colour.red() + 255) / 2, (colour.green() + 255) / 2, (colour.blue() + 255) / 2));
        p.drawLine(i, curveTop(i, w, h), i, h);
    }

    QPolygon curve;
    for (int j = first; j <= last; ++j)
        curve << QPoint(j, curveTop(j, w, h));
    p.setPen(Qt::black);
    p.drawPolyline(curve);

    QPen dotted(Qt::white, 0, Qt::DotLine);
    for (float v : markers_) {
        const double column = std::floor(static_cast<double>(v) * (w - 1) + 0.5);
        if (!(column >= first && column <= last))
            continue;
        const int c = static_cast<int>(column);
        p.setPen(Qt::black);
        p.drawLine(c, 0, c, h);
        p.setPen(dotted);
        p.drawLine(c, 0, c, h);
    }

    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, h - 1);
}
