#include "mesh/MeshObjectUVMap.h"

#include "geometry/MatrixUtils.h"
#include "geometry/RandomGenerator.h"
#include "geometry/types/Matrix3.h"
#include "geometry/types/Vector3.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int recordVersion = 1;
// int32 version, triangle, group, extra and six float32 corners.
constexpr uint64_t triangleRecordBytes = 4 * 4 + 6 * 4;
constexpr uint64_t colourRecordBytes = 3 * 8;

bool inGroup(const MeshObjectUVTri& t, int g)
{
    return g < 0 || t.group == g;
}

} // namespace

const char* MeshObjectUVMap::getProjectionName(int kind)
{
    switch (kind) {
    case Custom:
        return "Custom";
    case Planar:
        return "Planar";
    case Cuboid:
        return "Cuboid";
    case Cylinder:
        return "Cylinder";
    case Sphere:
        return "Sphere";
    case Camera:
        return "Camera";
    default:
        return "Unknown";
    }
}

bool MeshObjectUVMap::usesProjectionTransform(int kind)
{
    return kind != Custom && kind != Camera;
}

MeshObjectUVMap::MeshObjectUVMap() = default;

MeshObjectUVMap::MeshObjectUVMap(IOReadBuffer& buffer)
{
    read(buffer);
}

MeshObjectUVMap::~MeshObjectUVMap() = default;

MeshObjectUVMap* MeshObjectUVMap::clone() const
{
    return new MeshObjectUVMap(*this);
}

void MeshObjectUVMap::fitUVs(bool keepAspect)
{
    Point2 min, max;
    if (!getGroupBounds(-1, min, max, 0.0))
        return;
    translateGroup(-1, Point2(-min.x, -min.y));
    const double w = max.x - min.x;
    const double h = max.y - min.y;
    // A box of zero extent along an axis is left unscaled along it rather
    // than blown up to infinity.
    auto inverse = [](double d) { return d > 0.0 ? 1.0 / d : 1.0; };
    if (keepAspect)
        scaleGroup(-1, inverse(std::max(w, h)));
    else
        scaleGroup(-1, inverse(w), inverse(h));
    translateGroup(-1, Point2(-0.5, -0.5));
    scaleGroup(-1, 0.98);
    translateGroup(-1, Point2(0.5, 0.5));
}

bool MeshObjectUVMap::getGroupBounds(int g, Point2& min, Point2& max, double margin) const
{
    bool any = false;
    Point2 lo, hi;
    for (const MeshObjectUVTri& t : triangles_) {
        if (!inGroup(t, g))
            continue;
        Point2 a, b;
        t.getBounds(a, b);
        if (!any) {
            lo = a;
            hi = b;
            any = true;
        } else {
            lo.x = std::min(lo.x, a.x);
            lo.y = std::min(lo.y, a.y);
            hi.x = std::max(hi.x, b.x);
            hi.y = std::max(hi.y, b.y);
        }
    }
    if (!any)
        return false;
    if (margin > 0.0) {
        lo = lo - Point2(margin, margin);
        hi = hi + Point2(margin, margin);
    }
    min = lo;
    max = hi;
    return true;
}

void MeshObjectUVMap::transformGroup(int g, const Matrix3& m)
{
    for (MeshObjectUVTri& t : triangles_)
        if (inGroup(t, g))
            t.transform(m);
}

void MeshObjectUVMap::translateGroup(int g, const Point2& offset)
{
    Matrix3 m = mat3Identity();
    m(0, 2) = offset.x;
    m(1, 2) = offset.y;
    transformGroup(g, m);
}

void MeshObjectUVMap::scaleGroup(int g, double sx, double sy)
{
    Matrix3 m = mat3Identity();
    m(0, 0) = sx;
    m(1, 1) = sy;
    transformGroup(g, m);
}

void MeshObjectUVMap::rotateGroup(int g, double angle, const Point2& centre)
{
    Matrix3 to = mat3Identity();
    to(0, 2) = centre.x;
    to(1, 2) = centre.y;
    Matrix3 from = mat3Identity();
    from(0, 2) = -centre.x;
    from(1, 2) = -centre.y;
    const Matrix3 rz = mat3FromEulerDegrees(Vector3(0.0, 0.0, -angle));
    transformGroup(g, mat3Mul(mat3Mul(to, rz), from));
}

void MeshObjectUVMap::moveVertex(int tri, int vertex, const Point2& offset)
{
    const bool triOk = tri >= 0 && size_t(tri) < triangles_.size();
    const bool vertexOk = vertex >= 0 && vertex <= 2;
    KV_ASSERT(triOk && "tri < triangles_.size()");
    KV_ASSERT(vertexOk && "vertex <= 2");
    if (!triOk || !vertexOk)
        return;
    Point2& p = triangles_[size_t(tri)].uv[vertex];
    p = p + offset;
}

double MeshObjectUVMap::calcUVArea(int tidx) const
{
    const bool ok = tidx >= 0 && size_t(tidx) < triangles_.size();
    KV_ASSERT(ok && "tidx < triangles_.size()");
    return ok ? triangles_[size_t(tidx)].area() : 0.0;
}

void MeshObjectUVMap::colourGroups(size_t from, unsigned seed)
{
    RandomGenerator random(seed);
    for (size_t i = from; i < groupRGB_.size(); ++i) {
        const double d1 = random.uniform();
        const double d2 = random.uniform();
        const double d3 = random.uniform();
        groupRGB_[i] = {0.5 + 0.5 * d3, 0.5 + 0.5 * d2, 0.5 + 0.5 * d1};
    }
}

MeshObjectUVMap::RGB MeshObjectUVMap::getGroupRGB(int groupIdx)
{
    if (groupIdx < 0) {
        KV_ASSERT(groupIdx >= 0 && "groupIdx < groupRGB_.size()");
        return {};
    }
    if (size_t(groupIdx) >= groupRGB_.size()) {
        const size_t old = groupRGB_.size();
        groupRGB_.resize(size_t(groupIdx) + 1);
        colourGroups(old, unsigned(old + 1));
    }
    return groupRGB_[size_t(groupIdx)];
}

int MeshObjectUVMap::pickTriangle(const Point2& point, int& tri, double tolerance) const
{
    tri = 0;
    for (size_t i = 0; i < triangles_.size(); ++i) {
        if (triangles_[i].contains(point, 0.0)) {
            tri = int(i);
            if (triangles_[i].group != 0)
                return triangles_[i].group;
            break;
        }
    }
    if (tolerance > 0.0) {
        int best = -1;
        double bestDistance = tolerance;
        for (size_t i = 0; i < triangles_.size(); ++i) {
            const double d = triangles_[i].edgeDistance(point);
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        if (best >= 0) {
            tri = best;
            return triangles_[size_t(best)].group;
        }
    }
    return 0;
}

void MeshObjectUVMap::findNearestVertex(const Point2& point, int& tri, int& corner, double maxDist) const
{
    tri = -1;
    corner = -1;
    double best = maxDist;
    for (size_t i = 0; i < triangles_.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const Point2& p = triangles_[i].uv[k];
            const double d = std::hypot(p.x - point.x, p.y - point.y);
            if (d < best) {
                best = d;
                tri = int(i);
                corner = k;
            }
        }
}

void MeshObjectUVMap::findVerticesNear(const Point2& point, double radius, std::vector<std::pair<int, int>>& out) const
{
    out.clear();
    for (size_t i = 0; i < triangles_.size(); ++i)
        for (int k = 0; k < 3; ++k) {
            const Point2& p = triangles_[i].uv[k];
            if (std::hypot(p.x - point.x, p.y - point.y) <= radius)
                out.emplace_back(int(i), k);
        }
}

void MeshObjectUVMap::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(recordVersion);
    buffer.putInt(projection_);
    buffer.putUniqueId(meshId_);
    buffer.putInt(int32_t(triangles_.size()));
    for (const MeshObjectUVTri& t : triangles_) {
        buffer.putInt(recordVersion);
        buffer.putInt(t.triangle);
        buffer.putInt(t.group);
        buffer.putInt(t.extra);
        for (const Point2& p : t.uv) {
            buffer.putFloat(float(p.x));
            buffer.putFloat(float(p.y));
        }
    }
    buffer.putInt(int32_t(groupRGB_.size()));
    for (const RGB& c : groupRGB_) {
        buffer.putDouble(c.red);
        buffer.putDouble(c.green);
        buffer.putDouble(c.blue);
    }
}

bool MeshObjectUVMap::read(IOReadBuffer& buffer)
{
    // The version fields carry no layout change yet; they are read past.
    (void)buffer.getInt();
    const int projection = buffer.getInt();
    const UniqueId meshId = buffer.getUniqueId();
    const int32_t triangleCount = buffer.getCount(triangleRecordBytes);
    if (buffer.failed() || triangleCount < 0)
        return false;
    std::vector<MeshObjectUVTri> triangles(static_cast<size_t>(triangleCount));
    for (MeshObjectUVTri& t : triangles) {
        (void)buffer.getInt();
        t.triangle = buffer.getInt();
        t.group = buffer.getInt();
        t.extra = buffer.getInt();
        for (Point2& p : t.uv) {
            p.x = buffer.getFloat();
            p.y = buffer.getFloat();
        }
    }
    const int32_t colourCount = buffer.getCount(colourRecordBytes);
    if (buffer.failed() || colourCount < 0)
        return false;
    std::vector<RGB> colours(static_cast<size_t>(colourCount));
    for (RGB& c : colours) {
        c.red = buffer.getDouble();
        c.green = buffer.getDouble();
        c.blue = buffer.getDouble();
    }
    if (buffer.failed())
        return false;
    projection_ = projection;
    meshId_ = meshId;
    triangles_ = std::move(triangles);
    groupRGB_ = std::move(colours);
    createNewId();
    return true;
}
