#pragma once

#include "geometry/types/Point2.h"

#include <climits>
#include <cmath>
#include <cstdint>

// An inclusive integer rectangle xmin..xmax x ymin..ymax (regions of
// interest, format resolutions). The default rectangle is a copy of the
// shared null rectangle, whose four values are all INT32_MIN, and is not
// defined.
struct IntRectangle
{
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;

    static const IntRectangle nullRectangle;

    constexpr IntRectangle()
        : xmin(INT32_MIN)
        , xmax(INT32_MIN)
        , ymin(INT32_MIN)
        , ymax(INT32_MIN)
    {
    }

    // The bounds as given; no check.
    constexpr IntRectangle(int32_t x0, int32_t x1, int32_t y0, int32_t y1)
        : xmin(x0)
        , xmax(x1)
        , ymin(y0)
        , ymax(y1)
    {
    }

    // 0..width-1 x 0..height-1.
    constexpr IntRectangle(int32_t width, int32_t height)
        : xmin(0)
        , xmax(width - 1)
        , ymin(0)
        , ymax(height - 1)
    {
    }

    // False only when all four values are those of the null rectangle.
    constexpr bool isDefined() const { return !(*this == nullRectangle); }

    // Whether the pixel nearest p, (floor(x + 0.5), floor(y + 0.5)), lies
    // inside.
    bool contains(const Point2& p) const
    {
        const double x = std::floor(p.x + 0.5);
        const double y = std::floor(p.y + 0.5);
        return double(xmin) <= x && x <= double(xmax) && double(ymin) <= y && y <= double(ymax);
    }

    constexpr int32_t width() const { return xmax - xmin + 1; }
    constexpr int32_t height() const { return ymax - ymin + 1; }

    constexpr bool operator==(const IntRectangle& other) const
    {
        return xmin == other.xmin && xmax == other.xmax && ymin == other.ymin && ymax == other.ymax;
    }
    constexpr bool operator!=(const IntRectangle& other) const { return !(*this == other); }
};

inline constexpr IntRectangle IntRectangle::nullRectangle{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
