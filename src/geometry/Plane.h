#pragma once

#include "geometry/types/Vector3.h"

#include <cfloat>

class Ray3;

// The plane a x + b y + c z + d = 0 in floats (its precision is part of the
// contract), (a, b, c) the normal. The unset plane has all four fields
// FLT_MIN; a default plane is unset.
class Plane
{
public:
    static const Plane unsetPlane;

    constexpr Plane() = default;
    constexpr Plane(float pa, float pb, float pc, float pd) : a(pa), b(pb), c(pc), d(pd) {}
    // Through the point with the unit normal; d in float arithmetic.
    Plane(const Vector3& point, const Vector3& normal);

    // The plane containing the ray and the vector n, normal n x direction
    // (unit unless zero).
    static Plane planeThroughRay(const Vector3& n, const Vector3& direction, const Ray3& ray);

    // The signed distance of a point; DBL_MAX for the unset plane and for a
    // plane without a normal.
    double distance(const Vector3& p) const;

    // The plane through three points, normal (b - a) x (c - a) made unit;
    // collinear points give a plane without a normal.
    static Plane fromPoints(const Vector3& pa, const Vector3& pb, const Vector3& pc);
    // Where the line origin + t direction meets the plane, behind the origin
    // too; false for the unset plane or a direction parallel to it.
    bool intersectRay(const Vector3& origin, const Vector3& direction, Vector3& point) const;
    // The plane's point nearest the origin (-d times the normal when it is
    // unit); (0, 0, 0) for the unset plane and a plane without a normal.
    Vector3 pointNearestOrigin() const;

    constexpr bool isSet() const { return a != FLT_MIN || b != FLT_MIN || c != FLT_MIN || d != FLT_MIN; }

    constexpr bool operator==(const Plane& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
    constexpr bool operator!=(const Plane& o) const { return !(*this == o); }

    float a = FLT_MIN;
    float b = FLT_MIN;
    float c = FLT_MIN;
    float d = FLT_MIN;
};

inline constexpr Plane Plane::unsetPlane{};
