#pragma once

// A point of the plane, x then y, in whatever units its user works in
// (picture units, raster pixel coordinates).
struct Point2
{
    double x = 0.0;
    double y = 0.0;

    constexpr Point2() = default;
    constexpr Point2(double px, double py) : x(px), y(py) {}

    constexpr bool operator==(const Point2& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Point2& other) const { return !(*this == other); }
};
