#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

// The inclusive integer window x0..x1 x y0..y1 of an image. The default
// window has all four values INT32_MIN (the same unset value as a default
// IntRectangle) and is not defined.
struct Extents
{
    int32_t x0;
    int32_t x1;
    int32_t y0;
    int32_t y1;

    constexpr Extents()
        : x0(INT32_MIN)
        , x1(INT32_MIN)
        , y0(INT32_MIN)
        , y1(INT32_MIN)
    {
    }

    // The bounds as given; no check.
    constexpr Extents(int32_t xLow, int32_t xHigh, int32_t yLow, int32_t yHigh)
        : x0(xLow)
        , x1(xHigh)
        , y0(yLow)
        , y1(yHigh)
    {
    }

    // 0..width-1 x 0..height-1.
    constexpr Extents(int32_t width, int32_t height)
        : x0(0)
        , x1(width - 1)
        , y0(0)
        , y1(height - 1)
    {
    }

    // From two corners: (a.x, b.x, a.y, b.y) for integer points; for
    // floating points the window that covers them, floor of a and ceil of b.
    template <class P>
        requires requires(const P& p) {
            p.x;
            p.y;
        }
    Extents(const P& a, const P& b)
    {
        if constexpr (std::is_integral_v<decltype(a.x)>) {
            x0 = int32_t(a.x);
            x1 = int32_t(b.x);
            y0 = int32_t(a.y);
            y1 = int32_t(b.y);
        } else {
            x0 = int32_t(std::floor(a.x));
            x1 = int32_t(std::ceil(b.x));
            y0 = int32_t(std::floor(a.y));
            y1 = int32_t(std::ceil(b.y));
        }
    }

    constexpr bool isDefined() const
    {
        return x0 != INT32_MIN || x1 != INT32_MIN || y0 != INT32_MIN || y1 != INT32_MIN;
    }

    constexpr int32_t width() const { return x1 - x0 + 1; }
    constexpr int32_t height() const { return y1 - y0 + 1; }

    // Grows the window to hold (x, y).
    constexpr void extend(int32_t x, int32_t y)
    {
        if (x < x0)
            x0 = x;
        if (x > x1)
            x1 = x;
        if (y < y0)
            y0 = y;
        if (y > y1)
            y1 = y;
    }

    // Puts each pair of bounds in order.
    constexpr void normalise()
    {
        if (x1 < x0)
            std::swap(x0, x1);
        if (y1 < y0)
            std::swap(y0, y1);
    }

    // Clips to the overlap with the (normalised) other window. Without an
    // overlap nothing changes and the answer is false.
    constexpr bool intersect(const Extents& other)
    {
        Extents o = other;
        o.normalise();
        if (x1 < o.x0 || o.x1 < x0 || y1 < o.y0 || o.y1 < y0)
            return false;
        if (o.x0 > x0)
            x0 = o.x0;
        if (o.x1 < x1)
            x1 = o.x1;
        if (o.y0 > y0)
            y0 = o.y0;
        if (o.y1 < y1)
            y1 = o.y1;
        return true;
    }
    constexpr bool intersect(int32_t ox0, int32_t ox1, int32_t oy0, int32_t oy1)
    {
        return intersect(Extents(ox0, ox1, oy0, oy1));
    }

    constexpr void translate(int32_t dx, int32_t dy)
    {
        x0 += dx;
        x1 += dx;
        y0 += dy;
        y1 += dy;
    }

    // Moves the window so that its centre, truncated, lands on (x, y). The
    // sums are taken in double so that wide windows do not overflow.
    constexpr void centreOn(int32_t x, int32_t y)
    {
        translate(x - int32_t((double(x0) + double(x1)) * 0.5), y - int32_t((double(y0) + double(y1)) * 0.5));
    }

    // The largest window of this window's aspect that fits other's size,
    // centred on this window's own place.
    constexpr Extents fitInside(const Extents& other) const
    {
        const int64_t w = width(), h = height();
        const int64_t ow = other.width(), oh = other.height();
        int64_t fw = ow, fh = oh;
        if (w > 0 && h > 0) {
            // Whichever side limits first decides the scale.
            if (ow * h <= oh * w)
                fh = ow * h / w;
            else
                fw = oh * w / h;
        }
        const int64_t nx0 = x0 + ((w - fw) >> 1);
        const int64_t ny0 = y0 + ((h - fh) >> 1);
        return Extents(int32_t(nx0), int32_t(nx0 + fw - 1), int32_t(ny0), int32_t(ny0 + fh - 1));
    }

    // The part of the line a x + b y + c = 0 inside the window as a segment
    // (any type constructed from x0, y0, x1, y1, such as Line2); false when
    // the line misses. The window's edges are taken at x0, x1, y0 and y1.
    template <class Segment>
    bool clipLine(double a, double b, double c, Segment& out) const
    {
        const double ex0 = x0, ex1 = x1, ey0 = y0, ey1 = y1;
        const bool hasB = std::fabs(b) > 1e-16;
        const bool hasA = std::fabs(a) > 1e-16;
        double ya = 0.0, yb = 0.0, xa = 0.0, xb = 0.0;
        if (hasB) {
            ya = -(a * ex0 + c) / b;
            yb = -(a * ex1 + c) / b;
            if ((ya < ey0 && yb < ey0) || (ya >= ey1 && yb >= ey1))
                return false;
        }
        if (hasA) {
            xa = -(b * ey0 + c) / a;
            xb = -(b * ey1 + c) / a;
            if ((xa < ex0 && xb < ex0) || (xa >= ex1 && xb >= ex1))
                return false;
        }
        if (!hasB) {
            if (!hasA)
                return false;
            out = Segment(float(xa), float(ey0), float(xb), float(ey1));
            return true;
        }
        double sx = ex0, sy = ya;
        if (hasA) {
            if (ya < ey0) {
                sx = xa;
                sy = ey0;
            } else if (ya > ey1) {
                sx = xb;
                sy = ey1;
            }
        }
        double tx = ex1, ty = yb;
        if (yb < ey0) {
            tx = xa;
            ty = ey0;
        } else if (yb > ey1) {
            tx = xb;
            ty = ey1;
        }
        out = Segment(float(sx), float(sy), float(tx), float(ty));
        return true;
    }

    // Whether the segment (fields x0, y0, x1, y1 and intersects(), such as
    // Line2) touches the window.
    template <class Segment>
    bool intersectsLine(const Segment& s) const
    {
        if ((s.x0 < x0 && s.x1 < x0) || (s.x0 > x1 && s.x1 > x1) || (s.y0 < y0 && s.y1 < y0) ||
            (s.y0 > y1 && s.y1 > y1))
            return false;
        auto inside = [this](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
        if (inside(s.x0, s.y0) && inside(s.x1, s.y1))
            return true;
        const float fx0 = float(x0), fx1 = float(x1), fy0 = float(y0), fy1 = float(y1);
        return s.intersects(Segment(fx0, fy0, fx0, fy1)) || s.intersects(Segment(fx1, fy0, fx1, fy1)) ||
               s.intersects(Segment(fx0, fy0, fx1, fy0)) || s.intersects(Segment(fx0, fy1, fx1, fy1));
    }

    constexpr bool operator==(const Extents& other) const
    {
        return x0 == other.x0 && x1 == other.x1 && y0 == other.y0 && y1 == other.y1;
    }
    constexpr bool operator!=(const Extents& other) const { return !(*this == other); }
};
