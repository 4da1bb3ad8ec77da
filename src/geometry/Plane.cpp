#include "geometry/Plane.h"

#include "geometry/MatrixUtils.h"
#include "geometry/Ray3.h"

#include <cmath>

Plane::Plane(const Vector3& point, const Vector3& normal)
{
    const Vector3 n = vec3Normalised(normal);
    a = float(n.x);
    b = float(n.y);
    c = float(n.z);
    d = -(float(point.x) * a + float(point.y) * b + float(point.z) * c);
}

Plane Plane::planeThroughRay(const Vector3& n, const Vector3& direction, const Ray3& ray)
{
    Vector3 normal = vec3Cross(n, direction);
    const double length = vec3Length(normal);
    if (length > 0.0)
        normal = vec3Scale(normal, 1.0 / length);
    return Plane(float(normal.x), float(normal.y), float(normal.z), float(-vec3Dot(normal, ray.origin)));
}

double Plane::distance(const Vector3& p) const
{
    if (*this == unsetPlane)
        return DBL_MAX;
    const float length = std::sqrt(a * a + b * b + c * c);
    if (length == 0.0f)
        return DBL_MAX;
    return (double(a) * p.x + double(b) * p.y + double(c) * p.z + double(d)) / double(length);
}

Plane Plane::fromPoints(const Vector3& pa, const Vector3& pb, const Vector3& pc)
{
    return Plane(pa, vec3Cross(vec3Sub(pb, pa), vec3Sub(pc, pa)));
}

bool Plane::intersectRay(const Vector3& origin, const Vector3& direction, Vector3& point) const
{
    if (!isSet())
        return false;
    const double na = a, nb = b, nc = c;
    const double denominator = na * direction.x + nb * direction.y + nc * direction.z;
    if (denominator == 0.0)
        return false;
    const double t = -(na * origin.x + nb * origin.y + nc * origin.z + double(d)) / denominator;
    point = vec3Add(origin, vec3Scale(direction, t));
    return true;
}

Vector3 Plane::pointNearestOrigin() const
{
    const Vector3 n(a, b, c);
    const double squared = vec3Dot(n, n);
    if (!isSet() || squared == 0.0)
        return Vector3();
    // The stored normal is unit up to float rounding; dividing by its square
    // keeps the point on the plane whatever its length.
    return vec3Scale(n, -double(d) / squared);
}
