#pragma once

#include <climits>
#include <cstdint>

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

    constexpr bool isDefined() const
    {
        return x0 != INT32_MIN || x1 != INT32_MIN || y0 != INT32_MIN || y1 != INT32_MIN;
    }

    constexpr int32_t width() const { return x1 - x0 + 1; }
    constexpr int32_t height() const { return y1 - y0 + 1; }

    constexpr bool operator==(const Extents& other) const
    {
        return x0 == other.x0 && x1 == other.x1 && y0 == other.y0 && y1 == other.y1;
    }
    constexpr bool operator!=(const Extents& other) const { return !(*this == other); }
};
