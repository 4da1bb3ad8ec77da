// Warping a mesh onto its pins and vertex targets.

#include "mesh/MeshObject.h"
#include "mesh/MeshWarpData.h"

#include "geometry/Camera.h"
#include "geometry/MatrixUtils.h"
#include "geometry/Plane.h"
#include "geometry/Ray3.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kSpread = 0.001;

Vector3 add(const Vector3& a, const Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vector3 scaled(const Vector3& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

Matrix4 translation(const Vector3& t)
{
    Matrix4 m = mat4Identity();
    m(0, 3) = t.x;
    m(1, 3) = t.y;
    m(2, 3) = t.z;
    return m;
}

Matrix4 linear(const Matrix3& r)
{
    Matrix4 m = mat4Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r(i, j);
    return m;
}

double clampScale(double s)
{
    return std::clamp(s, 0.01, 100.0);
}

// The plane through three points as a·x + b·y + c·z + d = 0; the unset plane
// when they are collinear.
Plane planeFromPoints(const Vector3& a, const Vector3& b, const Vector3& c)
{
    const Vector3 n = vec3Normalised(vec3Cross(vec3Sub(b, a), vec3Sub(c, a)));
    if (vec3Length(n) == 0.0)
        return Plane::unsetPlane;
    return Plane(a, n);
}

bool intersectRay(const Plane& plane, const Vector3& origin, const Vector3& direction, Vector3& point)
{
    if (!plane.isSet())
        return false;
    const Vector3 n{plane.a, plane.b, plane.c};
    const double denominator = vec3Dot(n, direction);
    if (denominator == 0.0)
        return false;
    const double t = -(vec3Dot(n, origin) + plane.d) / denominator;
    point = add(origin, scaled(direction, t));
    return true;
}

// The target vertex position of another object, when the index is valid.
bool objectVertex(const MeshObject* o, int frame, int v, Vector3& p)
{
    if (!o || v < 0 || v >= o->getNumVertices())
        return false;
    p = o->getVertexPos(frame, v);
    return true;
}

int pinMatchCount(const MeshObjectVertex& vertex, const std::vector<const Camera*>& cameras)
{
    int count = 0;
    for (const MeshObjectVertex::Pin& pin : vertex.pins)
        for (const Camera* camera : cameras)
            if (camera && camera->getId() == pin.viewId)
                ++count;
    return count;
}

int parameterCount(int flags)
{
    int n = 0;
    for (int bit = 1; bit <= MeshObject::WarpScaleZ; bit <<= 1)
        if (flags & bit)
            n += bit == MeshObject::WarpCameraPlane ? 2 : 1;
    if (flags & MeshObject::WarpCameraPlane)
        n -= ((flags & MeshObject::WarpTranslateX) ? 1 : 0) + ((flags & MeshObject::WarpTranslateY) ? 1 : 0) +
             ((flags & MeshObject::WarpTranslateZ) ? 1 : 0);
    return n;
}

} // namespace

void MeshObject::calculateNormals()
{
    for (MeshObjectVertex& v : vertices_)
        v.normal = Vector3();
    for (const MeshObjectTri& t : triangles_) {
        const Vector3& a = vertices_[size_t(t.vertex[0])].position;
        const Vector3& b = vertices_[size_t(t.vertex[1])].position;
        const Vector3& c = vertices_[size_t(t.vertex[2])].position;
        const Vector3 n = vec3Cross(vec3Sub(b, a), vec3Sub(c, a));
        for (int v : t.vertex)
            vertices_[size_t(v)].normal = add(vertices_[size_t(v)].normal, n);
    }
    for (MeshObjectVertex& v : vertices_)
        v.normal = vec3Normalised(v.normal);
}

void MeshObject::calculateBounds()
{
    if (vertices_.empty()) {
        boundsMin_ = boundsMax_ = Vector3();
        return;
    }
    boundsMin_ = boundsMax_ = vertices_[0].position;
    for (const MeshObjectVertex& v : vertices_) {
        boundsMin_ = {std::min(boundsMin_.x, v.position.x), std::min(boundsMin_.y, v.position.y),
                      std::min(boundsMin_.z, v.position.z)};
        boundsMax_ = {std::max(boundsMax_.x, v.position.x), std::max(boundsMax_.y, v.position.y),
                      std::max(boundsMax_.z, v.position.z)};
    }
}

Matrix4 MeshObject::buildTransform(const MeshWarpData& data, const double* parameters, int n)
{
    int idx = 0;
    const int flags = data.flags;
    Vector3 t;
    if (flags & WarpCameraPlane) {
        const double a = idx < n ? parameters[idx] : 0.0;
        const double b = idx + 1 < n ? parameters[idx + 1] : 0.0;
        idx += 2;
        t = add(scaled(data.xAxis, a), scaled(data.yAxis, b));
    } else {
        double* component[3] = {&t.x, &t.y, &t.z};
        const int bits[3] = {WarpTranslateX, WarpTranslateY, WarpTranslateZ};
        for (int i = 0; i < 3; ++i)
            if (flags & bits[i]) {
                *component[i] = idx < n ? parameters[idx] : 0.0;
                ++idx;
            }
    }
    double angles[3] = {0.0, 0.0, 0.0};
    const int rotations[3] = {WarpRotateX, WarpRotateY, WarpRotateZ};
    for (int i = 0; i < 3; ++i)
        if (flags & rotations[i]) {
            angles[i] = (idx < n ? parameters[idx] : 0.0) * 57.29577951308232;
            ++idx;
        }
    double s[3] = {data.baseScale[0], data.baseScale[1], data.baseScale[2]};
    const int scales[3] = {WarpScaleX, WarpScaleY, WarpScaleZ};
    for (int i = 0; i < 3; ++i)
        if (flags & scales[i]) {
            s[i] = clampScale(idx < n ? parameters[idx] : 1.0);
            ++idx;
        }
    KV_ASSERT(idx == n && "idx == N");

    const Matrix3 r = mat3FromQuaternion(data.orientation);
    const Matrix3 e = mat3FromEulerDegrees(Vector3(angles[0], angles[1], angles[2]));
    Matrix3 d = mat3Identity();
    d(0, 0) = s[0];
    d(1, 1) = s[1];
    d(2, 2) = s[2];
    Matrix4 m = translation(data.origin);
    m = mat4Mul(m, linear(mat3Transpose(r)));
    m = mat4Mul(m, translation(t));
    m = mat4Mul(m, linear(e));
    m = mat4Mul(m, linear(d));
    m = mat4Mul(m, linear(r));
    return mat4Mul(m, translation(scaled(data.origin, -1.0)));
}

void MeshObject::meshWarpObjectiveLM(const MeshWarpData& data, int m, int n, const double* parameters,
                                     double* residuals)
{
    const Matrix4 transform = buildTransform(data, parameters, n);
    int fidx = 0;
    auto put = [&](double value) {
        if (fidx < m)
            residuals[fidx] = value;
        ++fidx;
    };
    for (size_t i = 0; i < data.vertices.size(); ++i) {
        const int v = data.vertices[i];
        const Vector3 x = mat4TransformPoint(data.mesh->getVertexPos(data.frame, v), transform);
        if (data.locked[i]) {
            put((x.x - data.targetPositions[i].x) * data.w3);
            put((x.y - data.targetPositions[i].y) * data.w3);
            put((x.z - data.targetPositions[i].z) * data.w3);
            continue;
        }
        const MeshObjectVertex& vertex = data.mesh->getVertex(v);
        for (const MeshObjectVertex::Pin& pin : vertex.pins)
            for (const Camera* camera : data.cameras) {
                if (!camera || camera->getId() != pin.viewId)
                    continue;
                const Vector3 p = mat34MulPoint(x, camera->getProjectionMatrix(pin.frame));
                put((pin.position.x - p.x / p.z) * data.w2);
                put((pin.position.y - p.y / p.z) * data.w2);
            }
        const MeshObjectVertex::Link& target = vertex.target;
        const MeshObject* other = target.kind >= TargetEdge && target.kind <= TargetFace
                                      ? data.findObject(target.id)
                                      : nullptr;
        switch (data.targetKinds[i]) {
        case TargetEdge: {
            Vector3 a, b;
            if (objectVertex(other, data.frame, target.index[0], a) &&
                objectVertex(other, data.frame, target.index[1], b))
                put(data.w3 * Ray3(a, vec3Sub(b, a)).distanceTo(x));
            else
                put(0.0);
            break;
        }
        case TargetFace: {
            Vector3 a, b, c;
            if (objectVertex(other, data.frame, target.index[0], a) &&
                objectVertex(other, data.frame, target.index[1], b) &&
                objectVertex(other, data.frame, target.index[2], c)) {
                const double d = planeFromPoints(a, b, c).distance(x);
                put(d == DBL_MAX ? 0.0 : data.w3 * d);
            } else
                put(0.0);
            break;
        }
        case TargetGround:
            put(data.w3 * x.y);
            break;
        default:
            break;
        }
    }
    KV_ASSERT(fidx == m && "fidx == *m");
    for (int i = fidx; i < m; ++i)
        residuals[i] = 0.0;
}

bool MeshObject::findTargetPosition(int v, const std::vector<const Camera*>& cameras, int frame,
                                    const std::vector<const MeshObject*>& objects, Vector3& position) const
{
    if (v < 0 || v >= getNumVertices())
        return false;
    const MeshObjectVertex& vertex = vertices_[size_t(v)];
    const MeshObjectVertex::Link& target = vertex.target;
    auto first = [&]() -> const MeshObject* {
        for (const MeshObject* o : objects)
            if (o && o->getId() == target.id)
                return o;
        return nullptr;
    };
    if (target.kind == TargetVertex) {
        Vector3 p;
        if (objectVertex(first(), frame, target.index[0], p)) {
            position = p;
            return true;
        }
    }
    std::vector<Plane> planes;
    if (target.kind == TargetFace) {
        Vector3 a, b, c;
        const MeshObject* o = first();
        if (objectVertex(o, frame, target.index[0], a) && objectVertex(o, frame, target.index[1], b) &&
            objectVertex(o, frame, target.index[2], c))
            planes.push_back(planeFromPoints(a, b, c));
    } else if (target.kind == TargetGround) {
        planes.push_back(Plane(Vector3(0, 0, 0), Vector3(0, 1, 0)));
    }
    std::vector<Ray3> rays;
    int lineRays = 0;
    if (target.kind == TargetEdge)
        for (const MeshObject* o : objects) {
            Vector3 a, b;
            if (o && o->getId() == target.id && objectVertex(o, frame, target.index[0], a) &&
                objectVertex(o, frame, target.index[1], b)) {
                rays.emplace_back(a, vec3Normalised(vec3Sub(b, a)));
                ++lineRays;
            }
        }
    for (const MeshObjectVertex::Pin& pin : vertex.pins)
        for (const Camera* camera : cameras)
            if (camera && camera->getId() == pin.viewId)
                rays.emplace_back(camera->getTranslation(pin.frame),
                                  camera->getRayDirection(pin.frame, pin.position, true));

    if (!planes.empty() && !rays.empty()) {
        Vector3 sum;
        int count = 0;
        for (const Plane& plane : planes)
            for (const Ray3& ray : rays) {
                Vector3 p;
                if (intersectRay(plane, ray.origin, ray.direction, p)) {
                    sum = add(sum, p);
                    ++count;
                }
            }
        if (count == 0)
            return false;
        position = scaled(sum, 1.0 / count);
        return true;
    }
    if (!rays.empty() && lineRays > 0) {
        Vector3 sum;
        int count = 0;
        for (size_t i = 0; i < rays.size(); ++i)
            for (size_t k = i + 1; k < rays.size(); ++k) {
                Vector3 p;
                if (rays[i].closestApproach(rays[k], p) == 2) {
                    sum = add(sum, p);
                    ++count;
                }
            }
        if (count == 0)
            return false;
        position = scaled(sum, 1.0 / count);
        return true;
    }
    return false;
}

int MeshObject::chooseWarpParameters(const MeshWarpData& data, int excluded)
{
    const size_t count = data.vertices.size();
    if (count == 0)
        return 0;
    if (count == 1) {
        const int c = data.pinMatches[0];
        const int kind = data.targetKinds[0];
        if (c == 1)
            return kind >= TargetEdge && kind <= TargetGround ? 14 : WarpCameraPlane;
        return c == 0 && kind == TargetGround ? WarpTranslateY : 14;
    }
    double spread[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < count; ++i)
        for (size_t k = i + 1; k < count; ++k) {
            const Vector3& a = data.localPositions[i];
            const Vector3& b = data.localPositions[k];
            spread[0] = std::max(spread[0], std::fabs(a.x - b.x));
            spread[1] = std::max(spread[1], std::fabs(a.y - b.y));
            spread[2] = std::max(spread[2], std::fabs(a.z - b.z));
        }
    int flags = 14;
    if (spread[0] >= kSpread)
        flags |= WarpScaleX;
    if (spread[1] >= kSpread)
        flags |= WarpScaleY;
    if (spread[2] >= kSpread)
        flags |= WarpScaleZ;
    flags |= WarpRotateX | WarpRotateY | WarpRotateZ;
    if (spread[1] < kSpread && spread[2] < kSpread)
        flags &= ~WarpRotateX;
    if (spread[0] < kSpread) {
        if (spread[2] < kSpread)
            flags &= ~WarpRotateY;
        if (spread[1] < kSpread)
            flags &= ~WarpRotateZ;
    }
    // Two fixed vertices apart along an axis pin down what moves along it.
    for (size_t i = 0; i < count; ++i)
        for (size_t k = i + 1; k < count; ++k) {
            if (data.targetKinds[i] != TargetVertex || data.targetKinds[k] != TargetVertex ||
                data.vertices[i] == excluded || data.vertices[k] == excluded)
                continue;
            const Vector3& a = data.localPositions[i];
            const Vector3& b = data.localPositions[k];
            if (std::fabs(a.x - b.x) >= kSpread)
                flags &= ~0xE2;
            if (std::fabs(a.y - b.y) >= kSpread)
                flags &= ~0x154;
            if (std::fabs(a.z - b.z) >= kSpread)
                flags &= ~0x238;
        }
    return flags;
}

void MeshObject::warpMesh(const std::vector<const Camera*>& cameras, const std::vector<const MeshObject*>& objects,
                          const Camera* reference, int frame, int excluded, bool repeat)
{
    MeshWarpData data;
    data.cameras = cameras;
    data.objects = objects;
    data.mesh = this;
    data.frame = frame;
    data.origin = frameOrigin_;
    data.orientation = frameOrientation_;
    const Matrix3 r = mat3FromQuaternion(frameOrientation_);

    for (int v = 0; v < getNumVertices(); ++v) {
        const MeshObjectVertex& vertex = vertices_[size_t(v)];
        const int c = pinMatchCount(vertex, cameras);
        const int kind = vertex.target.kind;
        if (c == 0 && kind == TargetNone)
            continue;
        Vector3 target;
        const bool locked = findTargetPosition(v, cameras, frame, objects, target);
        data.vertices.push_back(v);
        data.pinMatches.push_back(c);
        data.targetKinds.push_back(kind);
        data.locked.push_back(locked ? 1 : 0);
        data.targetPositions.push_back(locked ? target : Vector3());
        data.localPositions.push_back(mat3MulVec3(vec3Sub(getVertexPos(frame, v), frameOrigin_), r));
        data.m += locked ? 3 : 2 * c + (kind >= TargetEdge && kind <= TargetGround ? 1 : 0);
    }
    if (data.vertices.empty())
        return;

    int flags = chooseWarpParameters(data, excluded);
    const int bits[3] = {1, 2, 4};
    const int translations[3] = {WarpTranslateX, WarpTranslateY, WarpTranslateZ};
    const int rotations[3] = {WarpRotateX, WarpRotateY, WarpRotateZ};
    const int scales[3] = {WarpScaleX, WarpScaleY, WarpScaleZ};
    for (int i = 0; i < 3; ++i) {
        if (!(translateMask_ & bits[i]))
            flags &= ~translations[i];
        if (!(rotateMask_ & bits[i]))
            flags &= ~rotations[i];
        if (!(scaleMask_ & bits[i]))
            flags &= ~scales[i];
    }

    if (reference) {
        data.xAxis = reference->getXAxis(frame, false);
        data.yAxis = reference->getYAxis(frame, false);
        const IntRectangle& e = reference->getExtents();
        const double w = double(e.xmax) - double(e.xmin) + 1.0, h = double(e.ymax) - double(e.ymin) + 1.0;
        data.w2 = std::sqrt(2.0) / std::sqrt(w * w + h * h);
    }
    calculateBounds();
    const double diagonal = vec3Length(vec3Sub(boundsMax_, boundsMin_));
    // A mesh with no extent weighs its 3-D residuals as one of unit size.
    data.w3 = diagonal > 0.0 ? 10.0 / diagonal : 10.0;

    // An axis whose scale does not change the fit is not solved.
    for (int i = 0; i < 3; ++i) {
        if (!(flags & (translations[i] | scales[i])))
            continue;
        data.flags = translations[i];
        double rms[3];
        for (int s = 0; s < 3; ++s) {
            data.baseScale[i] = double(s + 1);
            double p = 0.0;
            rms[s] = minimiseWarp(data, data.m, 1, &p);
        }
        data.baseScale[i] = 1.0;
        if (std::fabs(rms[1] - rms[0]) < 0.0001 && std::fabs(rms[2] - rms[0]) < 0.0001)
            flags &= ~scales[i];
    }
    if (flags == 0)
        return;

    data.flags = flags;
    const int n = parameterCount(flags);
    std::vector<double> parameters;
    if (flags & WarpCameraPlane) {
        parameters.push_back(0.0);
        parameters.push_back(0.0);
    }
    for (int bit = WarpTranslateX; bit <= WarpScaleZ; bit <<= 1) {
        if (!(flags & bit) || (bit <= WarpTranslateZ && (flags & WarpCameraPlane)))
            continue;
        parameters.push_back(bit >= WarpScaleX ? 1.0 : 0.0);
    }
    KV_ASSERT(int(parameters.size()) == n);
    minimiseWarp(data, data.m, int(parameters.size()), parameters.data());
    const Matrix4 g = buildTransform(data, parameters.data(), int(parameters.size()));

    for (int v = 0; v < getNumVertices(); ++v)
        setVertexPos(frame, v, mat4TransformPoint(getVertexPos(frame, v), g));
    const Vector3 c = frameOrigin_;
    const Vector3 movedOrigin = mat4TransformPoint(c, g);
    Vector3 rows[3];
    for (int i = 0; i < 3; ++i) {
        const Vector3 row{r(i, 0), r(i, 1), r(i, 2)};
        rows[i] = vec3Normalised(vec3Sub(mat4TransformPoint(add(c, row), g), movedOrigin));
    }
    rows[0] = vec3Normalised(vec3Cross(rows[1], rows[2]));
    rows[1] = vec3Normalised(vec3Cross(rows[2], rows[0]));
    rows[2] = vec3Normalised(vec3Cross(rows[0], rows[1]));
    Matrix3 frameMatrix;
    for (int i = 0; i < 3; ++i) {
        frameMatrix(i, 0) = rows[i].x;
        frameMatrix(i, 1) = rows[i].y;
        frameMatrix(i, 2) = rows[i].z;
    }
    frameOrigin_ = movedOrigin;
    frameOrientation_ = quatFromMatrix3(frameMatrix);
    calculateNormals();
    calculateBounds();

    if (repeat)
        warpMesh(cameras, objects, reference, frame, excluded, false);
}
