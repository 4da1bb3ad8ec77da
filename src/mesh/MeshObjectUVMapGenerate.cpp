// Building a UV map from a mesh: projection, grouping and packing.

#include "mesh/MeshObjectUVMap.h"

#include "geometry/Line2.h"
#include "geometry/MatrixUtils.h"
#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Matrix4.h"
#include "geometry/types/Quaternion.h"
#include "geometry/types/Vector3.h"
#include "mesh/MeshObject.h"
#include "utils/KvAssert.h"
#include "utils/ProgressInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>

namespace {

constexpr double kPi = 3.14159265358979323846;

Vector3 column(const Matrix3& m, int c)
{
    return {m(0, c), m(1, c), m(2, c)};
}

// (u, v) with u c0 + v c1 = d in the least-squares sense; false when c0 and
// c1 give no unique answer.
bool solvePlaneCoordinates(const Vector3& c0, const Vector3& c1, const Vector3& d, Point2& uv)
{
    const double a = vec3Dot(c0, c0), b = vec3Dot(c0, c1), c = vec3Dot(c1, c1);
    const double det = a * c - b * b;
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return false;
    const double r0 = vec3Dot(c0, d), r1 = vec3Dot(c1, d);
    uv = {(c * r0 - b * r1) / det, (a * r1 - b * r0) / det};
    return true;
}

Matrix4 placement(const Vector3& position, const Quaternion& orientation)
{
    const Matrix3 r = mat3FromQuaternion(orientation);
    Matrix4 m = mat4Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m(i, j) = r(i, j);
    m(0, 3) = position.x;
    m(1, 3) = position.y;
    m(2, 3) = position.z;
    return m;
}

Point2 cuboidPoint(int label, const Vector3& l)
{
    switch (label) {
    case 0:
        return {l.x, l.z};
    case 1:
        return {l.x, -l.z};
    case 2:
        return {-l.y, l.z};
    case 3:
        return {l.y, l.z};
    case 4:
        return {l.x, -l.y};
    default:
        return {l.x, l.y};
    }
}

int cuboidLabel(const Vector3& n)
{
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ay >= ax && ay >= az)
        return n.y > 0.0 ? 0 : 1;
    if (ax >= az && ax >= ay)
        return n.x > 0.0 ? 2 : 3;
    return n.z > 0.0 ? 4 : 5;
}

// Corners on the far side of the back seam join their triangle's other side.
void applySeam(std::vector<ProjectedTriangle>& proj)
{
    for (ProjectedTriangle& t : proj) {
        for (int k = 0; k < 3; ++k)
            t.seam[k] = t.p[k].x < -kPi / 2 && (t.p[(k + 1) % 3].x > kPi / 2 || t.p[(k + 2) % 3].x > kPi / 2);
        for (int k = 0; k < 3; ++k)
            if (t.seam[k])
                t.p[k].x += 2 * kPi;
    }
}

} // namespace

bool MeshObjectUVMap::generate(int kind, const MeshObject& mesh, int frame, const Matrix3x4& cameraMatrix,
                               const Vector3& position, const Quaternion& orientation, ProgressInfo* progress)
{
    if (kind < Custom || kind > Camera)
        return false;
    const int nt = mesh.getNumTriangles();
    if (nt == 0 || mesh.getNumVertices() == 0)
        return false;
    projection_ = kind;
    meshId_ = mesh.getId();

    std::vector<ProjectedTriangle> proj(static_cast<size_t>(nt));
    if (kind == Custom) {
        bool ungrouped = false;
        for (int j = 0; j < nt; ++j) {
            const MeshObjectTri& tri = mesh.getTriangle(j);
            for (int k = 0; k < 3; ++k)
                proj[size_t(j)].p[k] = {tri.uv[k][0], tri.uv[k][1]};
            proj[size_t(j)].label = tri.group;
            ungrouped = ungrouped || tri.group == MeshObjectTri::NO_GROUP_;
        }
        storeUVs(mesh, proj);
        for (int j = 0; j < nt; ++j)
            triangles_[size_t(j)].group = mesh.getTriangle(j).group + 1 + (ungrouped ? 1 : 0);
        packGroups();
        return true;
    }

    auto vertexPos = [&](int j, int k) { return mesh.getVertexPos(frame, mesh.getTriangle(j).vertex[k]); };
    if (kind == Camera) {
        const Matrix3x4& m = cameraMatrix;
        for (int j = 0; j < nt; ++j)
            for (int k = 0; k < 3; ++k) {
                const Vector3 x = vertexPos(j, k);
                const double r0 = m(0, 0) * x.x + m(0, 1) * x.y + m(0, 2) * x.z + m(0, 3);
                const double r1 = m(1, 0) * x.x + m(1, 1) * x.y + m(1, 2) * x.z + m(1, 3);
                const double r2 = m(2, 0) * x.x + m(2, 1) * x.y + m(2, 2) * x.z + m(2, 3);
                proj[size_t(j)].p[k] = {r0 / r2, r1 / r2};
            }
    } else if (kind == Planar) {
        const Matrix3 r = mat3FromQuaternion(orientation);
        const Vector3 c0 = column(r, 0), c1 = column(r, 1), normal = vec3Normalised(column(r, 2));
        for (int j = 0; j < nt; ++j)
            for (int k = 0; k < 3; ++k) {
                const Vector3 d = vec3Sub(vertexPos(j, k), position);
                // The closest point on the plane, relative to its origin.
                const double along = vec3Dot(d, normal);
                const Vector3 q{d.x - along * normal.x, d.y - along * normal.y, d.z - along * normal.z};
                Point2 uv;
                proj[size_t(j)].p[k] = solvePlaneCoordinates(c0, c1, q, uv) ? uv : Point2();
            }
    } else {
        const Matrix4 inverse = mat4Inverse(placement(position, orientation));
        for (int j = 0; j < nt; ++j) {
            Vector3 l[3];
            for (int k = 0; k < 3; ++k)
                l[k] = mat4TransformPoint(vertexPos(j, k), inverse);
            ProjectedTriangle& t = proj[size_t(j)];
            if (kind == Cuboid) {
                const Vector3 n = vec3Normalised(vec3Cross(vec3Sub(l[2], l[0]), vec3Sub(l[1], l[0])));
                t.label = cuboidLabel(n);
                for (int k = 0; k < 3; ++k)
                    t.p[k] = cuboidPoint(t.label, l[k]);
            } else if (kind == Cylinder) {
                for (int k = 0; k < 3; ++k) {
                    const double h = std::hypot(l[k].x, l[k].z);
                    t.p[k] = {h > 0.0 ? std::atan2(l[k].z / h, l[k].x / h) : 0.0, l[k].y};
                }
            } else {
                for (int k = 0; k < 3; ++k) {
                    const Vector3 d = vec3Normalised(l[k]);
                    t.p[k] = {std::atan2(d.z, d.x), -std::acos(std::clamp(d.y, -1.0, 1.0))};
                }
            }
        }
        if (kind == Cylinder || kind == Sphere)
            applySeam(proj);
        if (kind == Cylinder) {
            double vmin = proj[0].p[0].y, vmax = vmin;
            for (const ProjectedTriangle& t : proj)
                for (const Point2& p : t.p) {
                    vmin = std::min(vmin, p.y);
                    vmax = std::max(vmax, p.y);
                }
            // Half the height per radian keeps the unrolled side in proportion.
            if (vmax > vmin)
                for (ProjectedTriangle& t : proj)
                    for (Point2& p : t.p)
                        p.x *= (vmax - vmin) * kPi / (2 * kPi);
        }
    }
    storeUVs(mesh, proj);
    if (!buildGroups(mesh, proj, progress))
        return false;
    packGroups();
    return true;
}

void MeshObjectUVMap::boundTriangleUVs(const std::vector<ProjectedTriangle>& proj, Point2& min, Point2& max)
{
    KV_ASSERT(proj.size() > 0);
    for (const ProjectedTriangle& t : proj)
        for (const Point2& p : t.p) {
            min.x = std::min(min.x, p.x);
            min.y = std::min(min.y, p.y);
            max.x = std::max(max.x, p.x);
            max.y = std::max(max.y, p.y);
        }
}

void MeshObjectUVMap::storeUVs(const MeshObject& obj, const std::vector<ProjectedTriangle>& proj)
{
    const bool sizeOk = proj.size() == size_t(obj.getNumTriangles());
    KV_ASSERT(sizeOk && "proj.size() == obj.getNumTriangles()");
    if (!sizeOk)
        return;
    Point2 min(0, 0), max(0, 0);
    boundTriangleUVs(proj, min, max);
    const double extent = std::max(max.x - min.x, max.y - min.y);
    // Points that all sit at the origin are stored as they are.
    const double s = extent > 0.0 ? 1.0 / extent : 1.0;
    triangles_.assign(proj.size(), MeshObjectUVTri());
    for (size_t j = 0; j < proj.size(); ++j) {
        MeshObjectUVTri& t = triangles_[j];
        t.triangle = int(j);
        t.group = 0;
        t.extra = 0;
        for (int k = 0; k < 3; ++k)
            t.uv[k] = {(proj[j].p[k].x - min.x) * s, (proj[j].p[k].y - min.y) * s};
    }
}

bool MeshObjectUVMap::buildGroups(const MeshObject& mesh, const std::vector<ProjectedTriangle>& proj,
                                  ProgressInfo* progress)
{
    for (MeshObjectUVTri& t : triangles_)
        t.group = 0;
    const int nt = int(triangles_.size());
    // The labels come from the projection; a mismatch with the map (reported
    // by storeUVs) leaves every triangle in one label.
    auto labelOf = [&](int t) { return size_t(t) < proj.size() ? proj[size_t(t)].label : 0; };
    auto cancelled = [&] { return progress && progress->isCancelled(); };

    struct Entry
    {
        double area;
        long order;
        int tri;
    };
    // Largest area first; equal areas in the order they were queued.
    auto later = [](const Entry& a, const Entry& b) { return a.area < b.area || (a.area == b.area && a.order > b.order); };

    std::vector<char> visited(size_t(nt), 0);
    unsigned groups = 0;
    long placed = 0;
    for (int group = 1;; ++group) {
        int seed = -1;
        double seedArea = 0.0;
        for (int j = 0; j < nt; ++j)
            if (triangles_[size_t(j)].group == 0) {
                const double a = calcUVArea(j);
                if (a > seedArea) {
                    seedArea = a;
                    seed = j;
                }
            }
        if (seed < 0)
            break;
        std::fill(visited.begin(), visited.end(), 0);
        std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
        long order = 0;
        queue.push({seedArea, order++, seed});
        visited[size_t(seed)] = 1;
        while (!queue.empty()) {
            const int m = queue.top().tri;
            queue.pop();
            if (!canAddToGroup(mesh, m, group))
                continue;
            triangles_[size_t(m)].group = group;
            ++placed;
            if (progress && placed % 20 == 0) {
                progress->setProgress(int(placed));
                if (cancelled())
                    return false;
            }
            if (m >= mesh.getNumTriangles())
                continue;
            for (int v : mesh.getTriangle(m).vertex) {
                if (v < 0 || v >= mesh.getNumVertices())
                    continue;
                for (int w : mesh.getVertex(v).triangles) {
                    if (w < 0 || w >= nt || triangles_[size_t(w)].group != 0 || visited[size_t(w)] ||
                        labelOf(w) != labelOf(m))
                        continue;
                    queue.push({calcUVArea(w), order++, w});
                    visited[size_t(w)] = 1;
                }
            }
        }
        groups = unsigned(group);
        if (cancelled())
            return false;
    }
    std::printf("built %u groups from %d triangles\n", groups, nt);
    return true;
}

bool MeshObjectUVMap::canAddToGroup(const MeshObject& mesh, int t, int g) const
{
    const Point2* a = triangles_[size_t(t)].uv;
    std::vector<int> members;
    for (size_t i = 0; i < triangles_.size(); ++i)
        if (triangles_[i].group == g && int(i) != t)
            members.push_back(int(i));
    if (members.empty())
        return true;

    bool shared[3] = {false, false, false};
    for (int k = 0; k < 3; ++k)
        for (int i : members)
            if (triangles_[size_t(i)].hasEdge(a[k], a[(k + 1) % 3])) {
                shared[k] = true;
                break;
            }
    if (shared[0] && shared[1] && shared[2])
        return true;

    for (int k = 0; k < 3; ++k) {
        if (shared[k])
            continue;
        const Line2 segment(a[k], a[(k + 1) % 3]);
        for (int i : members)
            if (triangles_[size_t(i)].crossesEdge(segment))
                return false;
    }

    const int meshTriangles = mesh.getNumTriangles();
    for (int k = 0; k < 3; ++k) {
        // Edge k starts at corner k; edge k - 1 ends there.
        if (shared[k] || shared[(k + 2) % 3])
            continue;
        const int vertex = t < meshTriangles ? mesh.getTriangle(t).vertex[k] : -1;
        for (int i : members) {
            if (i < meshTriangles && vertex >= 0 && mesh.getTriangle(i).indexOf(vertex) != -1)
                continue;
            if (triangles_[size_t(i)].contains(a[k], 0.0))
                return false;
        }
    }
    return true;
}

void MeshObjectUVMap::packGroups()
{
    int n = 0;
    for (const MeshObjectUVTri& t : triangles_)
        n = std::max(n, t.group);
    if (n > 0) {
        struct Box
        {
            double area;
            int group;
        };
        std::vector<Box> boxes;
        double sum = 0.0;
        for (int g = 1; g <= n; ++g) {
            Point2 min, max;
            if (!getGroupBounds(g, min, max, 0.01))
                continue;
            const double area = (max.x - min.x) * (max.y - min.y);
            if (area > 0.0) {
                boxes.push_back({area, g});
                sum += area;
            }
        }
        if (sum > 0.0)
            scaleGroup(-1, 1.0 / std::sqrt(sum));
        // Smallest first; equal areas keep their queuing order.
        std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.area < b.area; });
        double x = 0.0, rowY = 0.0, rowTop = 0.0;
        for (const Box& box : boxes) {
            Point2 min, max;
            getGroupBounds(box.group, min, max, 0.01);
            const double w = max.x - min.x;
            if (x + w > 1.0) {
                x = 0.0;
                rowY = rowTop;
            }
            translateGroup(box.group, Point2(x - min.x, rowY - min.y));
            rowTop = std::max(rowTop, rowY + (max.y - min.y));
            x += w;
        }
    }
    fitUVs(true);
    groupRGB_.assign(size_t(n) + 1, RGB());
    colourGroups(0, unsigned(n + 1));
}
