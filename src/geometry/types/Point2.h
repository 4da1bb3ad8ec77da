#pragma once

// A point of the plane, x then y, in whatever units its user works in
// (picture units, raster pixel coordinates).
struct Point2
{
    double x = 0.0;
    double y = 0.0;

    constexpr Point2() = default;
    constexpr Point2(double px, double py) : x(px), y(py) {}

    constexpr Point2 operator+(const Point2& o) const { return {x + o.x, y + o.y}; }
    constexpr Point2 operator-(const Point2& o) const { return {x - o.x, y - o.y}; }
    constexpr Point2 operator*(double s) const { return {x * s, y * s}; }

    constexpr bool operator==(const Point2& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const Point2& other) const { return !(*this == other); }
};
