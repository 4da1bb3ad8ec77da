// The target of a tracker constraint: built from the points of its basis
// trackers, and met by viewing rays when the solver puts trackers on it.

#include "nodes/solver/TrackerConstraint.h"

#include "geometry/MatrixUtils.h"
#include "utils/KvAssert.h"

void TrackerConstraint::buildTarget(const std::vector<Vector3>& basis)
{
    KV_ASSERT(int(basis.size()) == getNumRequiredTrackers());
    if (int(basis.size()) != getNumRequiredTrackers())
        return;
    switch (type_) {
    case POINT:
        targetPoint_ = basis[0];
        break;
    case LINE:
        targetLine_ = Ray3(basis[0], vec3Sub(basis[1], basis[0]));
        break;
    case PLANE:
        targetPlane_ = Plane::fromPoints(basis[0], basis[1], basis[2]);
        break;
    default:
        break;
    }
}

Vector3 TrackerConstraint::evaluate(const Matrix3x4& imageToWorld, const Vector3& centre, double x, double y) const
{
    if (type_ == POINT)
        return targetPoint_;
    if (type_ != LINE && type_ != PLANE) {
        KV_ASSERT(false);
        return Vector3();
    }
    const Vector3 direction = vec3Normalised(vec3Sub(mat34MulPoint(Vector3(x, y, 1.0), imageToWorld), centre));
    Vector3 point;
    if (type_ == LINE)
        return targetLine_.closestApproach(Ray3(centre, direction), point) == 2 ? point : targetLine_.origin;
    return targetPlane_.intersectRay(centre, direction, point) ? point : targetPlane_.pointNearestOrigin();
}
