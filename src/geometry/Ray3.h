#pragma once

#include "geometry/types/Vector3.h"

#include <vector>

class Plane;

// A 3-D line: an origin and a unit direction. The invalid ray, which a
// default ray is, has its origin at the smallest normal double in every
// coordinate and a zero direction; failed fits give it.
class Ray3
{
public:
    static const Ray3 invalidRay;

    constexpr Ray3()
        : origin(smallestNormal_, smallestNormal_, smallestNormal_)
        , direction()
    {
    }
    // The direction is normalised (zero when it is too short).
    Ray3(const Vector3& origin, const Vector3& direction);
    // The fitted line of the points, or the invalid ray.
    Ray3(const std::vector<Vector3>& points, bool robust);

    bool isValid() const { return *this != invalidRay; }

    // The distance of p from the infinite line.
    double distanceTo(const Vector3& p) const;
    // The point of the infinite line nearest p; p itself without a direction.
    Vector3 closestPoint(const Vector3& p) const;
    // Where the line meets the plane; (0, 0, 0) when it is parallel to it.
    Vector3 intersect(const Plane& plane) const;
    // 0 when the lines are parallel (point = this origin), 1 when they meet
    // and 2 when they are skew; point receives the point of this line
    // nearest the other.
    int closestApproach(const Ray3& other, Vector3& point) const;
    // Least squares through the centroid, or robustly by random pairs
    // scored with a truncated squared distance. False, and the invalid ray,
    // when no line comes out.
    bool fitToPoints(const std::vector<Vector3>& points, bool robust);

    bool operator==(const Ray3& o) const { return origin == o.origin && direction == o.direction; }
    bool operator!=(const Ray3& o) const { return !(*this == o); }

    Vector3 origin;
    Vector3 direction;

private:
    static constexpr double smallestNormal_ = 2.2250738585072014e-308;
};

// What Ray3(origin, direction) makes of the smallest normal double in all
// six coordinates: the direction's length underflows to zero.
inline constexpr Ray3 Ray3::invalidRay{};
