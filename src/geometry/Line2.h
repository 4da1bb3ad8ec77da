#pragma once

#include "geometry/types/Point2.h"

#include <cfloat>
#include <vector>

// A 2-D line through (x0, y0) and (x1, y1), held in floats (its precision is
// part of the contract). Each query says whether it takes the segment
// between the endpoints or the infinite line. The unset line has all four
// fields FLT_MIN; a default line is unset.
class Line2
{
public:
    static const Line2 unsetLine;

    constexpr Line2() = default;
    constexpr Line2(float px0, float py0, float px1, float py1) : x0(px0), x1(px1), y0(py0), y1(py1) {}
    constexpr Line2(const Point2& p0, const Point2& p1)
        : x0(float(p0.x))
        , x1(float(p1.x))
        , y0(float(p0.y))
        , y1(float(p1.y))
    {
    }
    // The least-squares line of the points; unset when they give none.
    explicit Line2(const std::vector<Point2>& points);

    constexpr bool isSet() const { return x0 != FLT_MIN || x1 != FLT_MIN || y0 != FLT_MIN || y1 != FLT_MIN; }

    // The nearest point of the segment (or line); the first endpoint when
    // the endpoints coincide.
    Point2 closestPoint(const Point2& p, bool infinite) const;
    float distanceTo(const Point2& p, bool infinite) const;
    // a x + b y + c = 0 with (a, b) a unit normal. The caller guarantees
    // distinct endpoints.
    void normalForm(double& a, double& b, double& c) const;
    // Positive on one side of the directed line from (x0, y0) to (x1, y1),
    // negative on the other; 0 on it or for coincident endpoints.
    float sideOf(const Point2& p) const;
    bool isOnNegativeSide(const Point2& p) const { return sideOf(p) < 0.0f; }
    bool isOnPositiveSide(const Point2& p) const { return sideOf(p) > 0.0f; }
    // Whether the two lines (or segments) meet; point receives the crossing,
    // except for overlapping collinear segments, which meet without one.
    bool intersect(const Line2& other, Point2& point, bool infinite) const;
    bool intersects(const Line2& other) const;
    // Whether the segments cross with both crossing parameters inside
    // [margin, 1 - margin].
    static bool segmentsCross(const Line2& a, const Line2& b, double margin);
    // The least-squares line of the points, spanning their extent. False,
    // line unchanged, for fewer than two points or points that all coincide.
    bool fitToPoints(const std::vector<Point2>& points);

    constexpr bool operator==(const Line2& o) const { return x0 == o.x0 && x1 == o.x1 && y0 == o.y0 && y1 == o.y1; }
    constexpr bool operator!=(const Line2& o) const { return !(*this == o); }

    float x0 = FLT_MIN;
    float x1 = FLT_MIN;
    float y0 = FLT_MIN;
    float y1 = FLT_MIN;
};

inline constexpr Line2 Line2::unsetLine{};
