#pragma once

#include "geometry/types/Point2.h"

#include <cfloat>
#include <cstddef>
#include <utility>
#include <vector>

// A closed outline: an ordered list of points whose last point joins the
// first. Outlines stored with their first point repeated at the end simply
// have a closing edge of length zero.
class Polygon2
{
public:
    Polygon2() = default;
    explicit Polygon2(std::vector<Point2> points) : points_(std::move(points)) {}
    // count points from 2 x count packed values x0, y0, x1, y1, ...; none
    // for a count below 1.
    Polygon2(int count, const double* coordinates)
    {
        if (count <= 0 || !coordinates)
            return;
        points_.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            points_.emplace_back(coordinates[2 * i], coordinates[2 * i + 1]);
    }

    size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    const Point2& operator[](size_t i) const { return points_[i]; }
    Point2& operator[](size_t i) { return points_[i]; }
    const std::vector<Point2>& points() const { return points_; }
    void addPoint(const Point2& p) { points_.push_back(p); }
    void addPoint(double x, double y) { points_.emplace_back(x, y); }

    // The smallest and largest x and y over the points, as floats; an empty
    // outline gives FLT_MAX for the minima and -FLT_MAX for the maxima, so
    // that bounds of several outlines fold with min and max.
    void bounds(float& xmin, float& xmax, float& ymin, float& ymax) const
    {
        boundsOf(points_, xmin, xmax, ymin, ymax);
    }
    // The same for any list of points.
    static void boundsOf(const std::vector<Point2>& points, float& xmin, float& xmax, float& ymin, float& ymax)
    {
        double x0 = FLT_MAX, x1 = -FLT_MAX, y0 = FLT_MAX, y1 = -FLT_MAX;
        for (const Point2& p : points) {
            if (p.x < x0)
                x0 = p.x;
            if (p.x > x1)
                x1 = p.x;
            if (p.y < y0)
                y0 = p.y;
            if (p.y > y1)
                y1 = p.y;
        }
        xmin = float(x0);
        xmax = float(x1);
        ymin = float(y0);
        ymax = float(y1);
    }

    // Every point (x, y) becomes ((x + a) * sx, (y + b) * sy), worked in
    // double precision.
    void translateScale(float a, float b, float sx, float sy) { translateScaleAll(points_, a, b, sx, sy); }
    // The same for any list of points.
    static void translateScaleAll(std::vector<Point2>& points, float a, float b, float sx, float sy)
    {
        for (Point2& p : points) {
            p.x = (p.x + double(a)) * double(sx);
            p.y = (p.y + double(b)) * double(sy);
        }
    }

    // Even-odd rule: whether a ray from p towards +x crosses the outline an
    // odd number of times. Points on the outline fall either way.
    bool contains(const Point2& p) const
    {
        bool inside = false;
        const size_t n = points_.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const Point2& a = points_[i];
            const Point2& b = points_[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
        return inside;
    }

    // Every point moves by (dx, dy).
    void translate(double dx, double dy)
    {
        for (Point2& p : points_) {
            p.x += dx;
            p.y += dy;
        }
    }

private:
    std::vector<Point2> points_;
};

// An ordered list of outlines, such as the contours of a picture.
using PolygonList = std::vector<Polygon2>;
