#include "raster/LineRenderer.h"

#include "raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

float clampUnit(float v)
{
    if (double(v) < 0.0)
        return 0.0f;
    if (double(v) > 1.0)
        return 1.0f;
    return v;
}

} // namespace

void LineRenderer::setColour(float r, float g, float b)
{
    colour_[0] = clampUnit(r);
    colour_[1] = clampUnit(g);
    colour_[2] = clampUnit(b);
    colour_[3] = 1.0f;
}

void LineRenderer::setOpacity(float value)
{
    opacity_ = clampUnit(value);
}

void LineRenderer::drawLine(Raster& raster, const Point2& a, const Point2& b) const
{
    drawPolyline(raster, {a, b});
}

// Blends the colour into one pixel, given along the segment's major and
// minor axes (both whole numbers); pixels outside the window are skipped.
void LineRenderer::plot(Raster& raster, double major, double minor, bool xMajor, float weight) const
{
    const double x = xMajor ? major : minor;
    const double y = xMajor ? minor : major;
    const Extents& window = raster.extents();
    if (!(x >= window.x0 && x <= window.x1 && y >= window.y0 && y <= window.y1))
        return;
    const int px = int(x);
    const int py = int(y);
    float v[4];
    raster.getRGBA(px, py, v[0], v[1], v[2], v[3]);
    const float keep = opacity_ * weight;
    for (int ch = 0; ch < 4; ++ch) {
        if (!(channelMask & (1u << ch)))
            continue;
        const float add = weight * colour_[ch];
        v[ch] = float((1.0 - double(keep)) * double(v[ch]) + double(add) * double(opacity_));
    }
    raster.setRGBA(px, py, v[0], v[1], v[2], v[3]);
}

void LineRenderer::drawPolyline(Raster& raster, const std::vector<Point2>& points) const
{
    if (points.size() < 2 || !raster.hasMemory() || !Raster::validWindow(raster.extents()))
        return;
    const Point2& front = points.front();
    const Point2& back = points.back();
    const bool open = std::fabs(back.x - front.x) > 1e-6 || std::fabs(back.y - front.y) > 1e-6;
    const Extents& window = raster.extents();

    for (size_t i = 0; i + 1 < points.size(); ++i) {
        Point2 a = points[i];
        Point2 b = points[i + 1];
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
            continue;
        float dx = float(b.x - a.x);
        float dy = float(b.y - a.y);
        if (dx == 0.0f && dy == 0.0f)
            continue;

        // The y-major case is the x-major one with the axes exchanged.
        const bool xMajor = std::fabs(dx) > std::fabs(dy);
        if (!xMajor) {
            std::swap(a.x, a.y);
            std::swap(b.x, b.y);
            std::swap(dx, dy);
        }
        const bool reversed = a.x > b.x;
        if (reversed) {
            std::swap(a, b);
            dx = -dx;
            dy = -dy;
        }
        // The segment's own start is always drawn, its finish only at the end
        // of an open polyline; which of the two ends lies at the low end of
        // the major axis follows the direction the segment was given in, so
        // every point of the polyline is blended once.
        const bool drawFinish = i + 2 == points.size() && open;
        const bool drawLow = !reversed || drawFinish;
        const bool drawHigh = reversed || drawFinish;
        const float g = dy / dx;
        const double majorLo = xMajor ? window.x0 : window.y0;
        const double majorHi = xMajor ? window.x1 : window.y1;

        // Whole parts are taken with floor: the same as truncation for the
        // usual coordinates of 0 and above, and still the pixel below for
        // coordinates under 0.
        const double xe = std::floor(a.x + 0.5);
        const float ye = float((xe - a.x) * double(g) + a.y);
        const float gap = float(1.0 - (xe - a.x - 0.5));
        const double py = std::floor(double(ye));
        if (drawLow) {
            plot(raster, xe, py, xMajor, float(py - double(ye) + 1.0) * gap);
            plot(raster, xe, py + 1.0, xMajor, float(double(ye) - py) * gap);
        }

        const double xe2 = std::floor(b.x + 0.5);
        if (drawHigh) {
            const float ye2 = float((xe2 - b.x) * double(g) + b.y);
            const float gap2 = float(1.0 - (std::floor(b.x - 0.5) - b.x + 0.5));
            const double py2 = std::floor(double(ye2));
            plot(raster, xe2, py2, xMajor, float(py2 - double(ye2) + 1.0) * gap2);
            plot(raster, xe2, py2 + 1.0, xMajor, float(double(ye2) - py2) * gap2);
        }

        // The span between the two ends, limited to the window's columns
        // along the major axis.
        double start = xe + 1.0;
        const double end = std::min(xe2 - 1.0, majorHi);
        float y = ye + g;
        if (start < majorLo) {
            y = float(double(ye) + double(g) * (majorLo - xe));
            start = majorLo;
        }
        for (double x = start; x <= end; x += 1.0) {
            const double yi = std::floor(double(y));
            plot(raster, x, yi, xMajor, float(yi - double(y) + 1.0));
            plot(raster, x, yi + 1.0, xMajor, float(double(y) - yi));
            y += g;
        }
    }
}
