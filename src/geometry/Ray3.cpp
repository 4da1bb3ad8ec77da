#include "geometry/Ray3.h"

#include "geometry/LinearAlgebra.h"
#include "geometry/MatrixUtils.h"
#include "geometry/Plane.h"
#include "geometry/RandomGenerator.h"
#include "geometry/VectorMedian.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;

} // namespace

Ray3::Ray3(const Vector3& o, const Vector3& d)
    : origin(o)
    , direction(vec3Normalised(d))
{
}

Ray3::Ray3(const std::vector<Vector3>& points, bool robust)
    : Ray3()
{
    fitToPoints(points, robust);
}

double Ray3::distanceTo(const Vector3& p) const
{
    const Vector3 v = vec3Sub(p, origin);
    return vec3Length(vec3Cross(v, vec3Sub(v, direction)));
}

Vector3 Ray3::closestPoint(const Vector3& p) const
{
    const double len2 = vec3Dot(direction, direction);
    if (!(len2 > 0.0))
        return p;
    const double t = vec3Dot(vec3Sub(p, origin), direction) / len2;
    return vec3Add(origin, vec3Scale(direction, t));
}

Vector3 Ray3::intersect(const Plane& plane) const
{
    const Vector3 end = vec3Add(origin, direction);
    const double a = plane.distance(origin);
    const double b = plane.distance(end);
    // Also catches a ray lying in the plane (0/0), which meets it everywhere
    // and has no single point either.
    if (!(std::fabs((a - b) / (std::fabs(a) + std::fabs(b))) >= kEpsilon))
        return {};
    const double t = a / (a - b);
    return vec3Add(vec3Scale(origin, 1.0 - t), vec3Scale(end, t));
}

int Ray3::closestApproach(const Ray3& other, Vector3& point) const
{
    Vector3 n = vec3Cross(direction, other.direction);
    const double length = vec3Length(n);
    if (length < kEpsilon) {
        point = origin;
        return 0;
    }
    n = vec3Scale(n, 1.0 / length);
    const Plane p1 = Plane::planeThroughRay(n, direction, *this);
    const Plane p2 = Plane::planeThroughRay(n, other.direction, other);
    point = intersect(p2);
    const Vector3 q = other.intersect(p1);
    return vec3Length(vec3Sub(point, q)) < kEpsilon ? 1 : 2;
}

bool Ray3::fitToPoints(const std::vector<Vector3>& points, bool robust)
{
    const size_t n = points.size();
    if (n < 2) {
        *this = invalidRay;
        return false;
    }
    if (n == 2) {
        *this = Ray3(points[0], vec3Sub(points[1], points[0]));
        return true;
    }
    if (!robust) {
        Vector3 centroid;
        for (const Vector3& p : points)
            centroid = vec3Add(centroid, p);
        centroid = vec3Scale(centroid, 1.0 / double(n));
        if (n > size_t(INT32_MAX / 8)) {
            *this = invalidRay;
            return false;
        }
        std::vector<double> a(3 * n);
        for (size_t i = 0; i < n; ++i) {
            a[i] = points[i].x - centroid.x;
            a[n + i] = points[i].y - centroid.y;
            a[2 * n + i] = points[i].z - centroid.z;
        }
        double values[3];
        double vt[9];
        if (!svdRightVectors(a.data(), int(n), 3, values, vt)) {
            *this = invalidRay;
            return false;
        }
        // The first row of V^T is the first column of V.
        *this = Ray3(centroid, Vector3(vt[0], vt[3], vt[6]));
        return true;
    }

    std::vector<double> steps(n);
    for (size_t i = 0; i < n; ++i)
        steps[i] = vec3Length(vec3Sub(points[i], points[i == 0 ? n - 1 : i - 1]));
    const double t = doubleVectorMedian(steps);
    const double t2 = t * t;
    const int trials = 5 * int(std::floor(std::log10(1.0 - 0.9999) / std::log10(1.0 - 0.5 * 0.5 * 0.5))) + 1;
    RandomGenerator random;
    Ray3 best = invalidRay;
    double bestScore = 0.0;
    bool haveBest = false;
    for (int trial = 0; trial < trials; ++trial) {
        const uint32_t i = random.index(uint32_t(n));
        uint32_t j = random.index(uint32_t(n));
        while (j == i)
            j = random.index(uint32_t(n));
        // Two points in one place give no direction; such a pair is not a
        // candidate (its zero-direction line would score zero everywhere).
        const Vector3 d = vec3Sub(points[j], points[i]);
        if (vec3Normalised(d) == Vector3())
            continue;
        const Ray3 candidate(points[i], d);
        double score = 0.0;
        for (const Vector3& p : points) {
            const double dist = candidate.distanceTo(p);
            score += std::min(dist * dist, t2);
        }
        if (!haveBest || score < bestScore) {
            best = candidate;
            bestScore = score;
            haveBest = true;
        }
    }
    *this = best;
    return best != invalidRay;
}
