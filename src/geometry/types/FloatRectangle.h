#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"

#include <cfloat>

// An axis-aligned rectangle of floats xmin..xmax x ymin..ymax. Nothing keeps
// the bounds ordered; normalise restores that. The unset rectangle has all
// four fields FLT_MIN, and a default rectangle is unset. Extending starts
// from whatever the fields hold, so callers build from a point first.
class FloatRectangle
{
public:
    static const FloatRectangle unsetRectangle;

    constexpr FloatRectangle() = default;
    constexpr FloatRectangle(float x0, float x1, float y0, float y1) : xmin(x0), xmax(x1), ymin(y0), ymax(y1) {}
    // xmin = a.x, xmax = b.x, ymin = a.y, ymax = b.y: the corners are not
    // ordered.
    constexpr FloatRectangle(const Point2& a, const Point2& b)
        : xmin(float(a.x))
        , xmax(float(b.x))
        , ymin(float(a.y))
        , ymax(float(b.y))
    {
    }
    explicit constexpr FloatRectangle(const IntRectangle& r)
        : xmin(float(r.xmin))
        , xmax(float(r.xmax))
        , ymin(float(r.ymin))
        , ymax(float(r.ymax))
    {
    }

    void clear() { *this = FloatRectangle(); }
    void extend(float x, float y);
    void normalise();
    void translate(float dx, float dy);
    // Moves the centre to (x, y).
    void centreOn(float x, float y);
    // Whether any field differs from the unset rectangle.
    constexpr bool isSet() const
    {
        return xmin != FLT_MIN || xmax != FLT_MIN || ymin != FLT_MIN || ymax != FLT_MIN;
    }

    constexpr float width() const { return xmax - xmin; }
    constexpr float height() const { return ymax - ymin; }

    constexpr bool operator==(const FloatRectangle& o) const
    {
        return xmin == o.xmin && xmax == o.xmax && ymin == o.ymin && ymax == o.ymax;
    }
    constexpr bool operator!=(const FloatRectangle& o) const { return !(*this == o); }

    float xmin = FLT_MIN;
    float xmax = FLT_MIN;
    float ymin = FLT_MIN;
    float ymax = FLT_MIN;
};

inline constexpr FloatRectangle FloatRectangle::unsetRectangle{FLT_MIN, FLT_MIN, FLT_MIN, FLT_MIN};
