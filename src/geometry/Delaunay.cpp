#include "geometry/Delaunay.h"

#include "geometry/Line2.h"
#include "geometry/types/Polygon2.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kFlat = 1e-6;

struct SweepPoint
{
    double x = 0.0;
    double y = 0.0;
    int source = -1; // position in the input; -1 for the super triangle
};

bool degenerate(const Point2& a, const Point2& b, const Point2& c, Point2& centre, double& radius)
{
    std::printf("FAIL: (%g,%g) (%g,%g) (%g,%g)\n", a.x, a.y, b.x, b.y, c.x, c.y);
    centre = a;
    radius = -1.0;
    return false;
}

// A stack of bits, one per triangle of the sweep's list: set while the
// triangle is open.
class OpenSet
{
public:
    void push()
    {
        if (size_ % 64 == 0)
            words_.push_back(0);
        set(size_++, true);
    }
    void pop()
    {
        set(--size_, false);
        if (size_ % 64 == 0)
            words_.pop_back();
    }
    bool test(size_t k) const { return (words_[k / 64] >> (k % 64)) & 1u; }
    void set(size_t k, bool on)
    {
        const uint64_t bit = uint64_t(1) << (k % 64);
        words_[k / 64] = on ? (words_[k / 64] | bit) : (words_[k / 64] & ~bit);
    }
    // The first open position at or after k, or end when none is below end.
    size_t next(size_t k, size_t end) const
    {
        if (k >= end)
            return end;
        size_t w = k / 64;
        uint64_t bits = words_[w] & (~uint64_t(0) << (k % 64));
        while (bits == 0) {
            if (++w >= words_.size())
                return end;
            bits = words_[w];
        }
        return std::min(end, w * 64 + size_t(std::countr_zero(bits)));
    }

private:
    std::vector<uint64_t> words_;
    size_t size_ = 0;
};

template <class Keep>
void eraseUnless(std::vector<Delaunay::Triangle>& triangles, Keep keep)
{
    triangles.erase(std::remove_if(triangles.begin(), triangles.end(),
                                   [&](const Delaunay::Triangle& t) { return !keep(t); }),
                    triangles.end());
}

} // namespace

bool Delaunay::circumCircle(const Point2& p, const Point2& a, const Point2& b, const Point2& c, Point2& centre,
                            double& radius)
{
    if (std::fabs(a.y - b.y) < kFlat && std::fabs(b.y - c.y) < kFlat)
        return degenerate(a, b, c, centre, radius);
    double cx, cy;
    if (std::fabs(b.y - a.y) < kFlat) {
        const double m2 = -(c.x - b.x) / (c.y - b.y);
        cx = (a.x + b.x) / 2.0;
        cy = m2 * (cx - (b.x + c.x) / 2.0) + (b.y + c.y) / 2.0;
    } else if (std::fabs(c.y - b.y) < kFlat) {
        const double m1 = -(b.x - a.x) / (b.y - a.y);
        cx = (b.x + c.x) / 2.0;
        cy = m1 * (cx - (a.x + b.x) / 2.0) + (a.y + b.y) / 2.0;
    } else {
        const double m1 = -(b.x - a.x) / (b.y - a.y);
        const double m2 = -(c.x - b.x) / (c.y - b.y);
        // Collinear vertices off the horizontal give equal bisector slopes
        // and no centre: treated as the horizontal case is.
        if (m1 == m2)
            return degenerate(a, b, c, centre, radius);
        cx = (m1 * (a.x + b.x) / 2.0 - m2 * (b.x + c.x) / 2.0 + (b.y + c.y) / 2.0 - (a.y + b.y) / 2.0) / (m1 - m2);
        cy = m1 * (cx - (a.x + b.x) / 2.0) + (a.y + b.y) / 2.0;
    }
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return degenerate(a, b, c, centre, radius);
    centre = {cx, cy};
    const double rsq = (b.x - cx) * (b.x - cx) + (b.y - cy) * (b.y - cy);
    radius = std::sqrt(rsq);
    const double dsq = (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
    return rsq >= dsq;
}

void Delaunay::triangulatePoints(const std::vector<Point2>& points, std::vector<Triangle>& triangles,
                                 bool removeOutside)
{
    triangles.clear();
    const size_t n = points.size();
    if (n < 3)
        return;
    if (n == 3) {
        triangles.emplace_back(0, 1, 2);
        if (removeOutside)
            removeOutsideTriangles(points, triangles);
        return;
    }

    const int nv = int(n);
    std::vector<SweepPoint> sweep(n + 3);
    for (size_t i = 0; i < n; ++i)
        sweep[i] = {points[i].x, points[i].y, int(i)};
    std::sort(sweep.begin(), sweep.begin() + nv,
              [](const SweepPoint& a, const SweepPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });

    double xmin = sweep[0].x, xmax = xmin, ymin = sweep[0].y, ymax = ymin;
    for (int i = 1; i < nv; ++i) {
        xmin = std::min(xmin, sweep[size_t(i)].x);
        xmax = std::max(xmax, sweep[size_t(i)].x);
        ymin = std::min(ymin, sweep[size_t(i)].y);
        ymax = std::max(ymax, sweep[size_t(i)].y);
    }
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    const double xmid = (xmax + xmin) / 2.0, ymid = (ymax + ymin) / 2.0;
    sweep[size_t(nv)] = {xmid - 5.0 * dmax, ymid - dmax, -1};
    sweep[size_t(nv) + 1] = {xmid, ymid + 5.0 * dmax, -1};
    sweep[size_t(nv) + 2] = {xmid + 5.0 * dmax, ymid - dmax, -1};
    triangles.emplace_back(nv, nv + 1, nv + 2);

    auto at = [&](int k) { return Point2(sweep[size_t(k)].x, sweep[size_t(k)].y); };
    // Positions of the triangles still open, one bit each, mirroring the
    // flags: most of the list is complete long before the sweep ends, and
    // skipping it a word at a time keeps the walk's order while sparing it
    // a look at every complete triangle for every point.
    OpenSet open;
    open.push();
    std::vector<Edge> edges;
    for (int i = 0; i < nv; ++i) {
        const Point2 p = at(i);
        edges.clear();
        for (size_t j = open.next(0, triangles.size()); j < triangles.size();) {
            Triangle& t = triangles[j];
            Point2 centre;
            double radius = 0.0;
            const bool inside = circumCircle(p, at(t.v_[0]), at(t.v_[1]), at(t.v_[2]), centre, radius);
            if (radius > 0.0 && p.x > centre.x + radius + kFlat) {
                t.complete_ = true;
                open.set(j, false);
            }
            if (inside) {
                edges.emplace_back(t.v_[0], t.v_[1]);
                edges.emplace_back(t.v_[1], t.v_[2]);
                edges.emplace_back(t.v_[2], t.v_[0]);
                const size_t last = triangles.size() - 1;
                triangles[j] = triangles[last];
                open.set(j, open.test(last));
                open.pop();
                triangles.pop_back();
                j = open.next(j, triangles.size());
                continue;
            }
            j = open.next(j + 1, triangles.size());
        }
        // An edge shared by two removed triangles lies inside the hole.
        for (size_t k = 0; k + 1 < edges.size(); ++k)
            for (size_t l = k + 1; l < edges.size(); ++l)
                if ((edges[l].first == edges[k].first && edges[l].second == edges[k].second)
                    || (edges[l].first == edges[k].second && edges[l].second == edges[k].first)) {
                    edges[k] = {-1, -1};
                    edges[l] = {-1, -1};
                }
        for (const Edge& e : edges)
            if (e.first >= 0 && e.second >= 0) {
                triangles.emplace_back(e.first, e.second, i);
                open.push();
            }
    }

    eraseUnless(triangles, [&](const Triangle& t) { return t.v_[0] < nv && t.v_[1] < nv && t.v_[2] < nv; });
    for (Triangle& t : triangles)
        for (int& v : t.v_)
            v = sweep[size_t(v)].source;

    if (removeOutside)
        removeOutsideTriangles(points, triangles);
}

void Delaunay::removeOutsideTriangles(const std::vector<Point2>& points, std::vector<Triangle>& triangles)
{
    if (triangles.size() < 3)
        return;
    const Polygon2 outline(points);
    const int n = int(points.size());
    eraseUnless(triangles, [&](const Triangle& t) {
        for (int v : t.v_)
            if (v < 0 || v >= n)
                return false;
        const Point2& a = points[size_t(t.v_[0])];
        const Point2& b = points[size_t(t.v_[1])];
        const Point2& c = points[size_t(t.v_[2])];
        return outline.contains({(a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0});
    });
}

void Delaunay::triangulate(const std::vector<Point2>& inPoints, const std::vector<Edge>& edges,
                           std::vector<Triangle>& triangles, bool removeOutside)
{
    triangulatePoints(inPoints, triangles, false);
    const int n = int(inPoints.size());
    for (const Edge& edge : edges) {
        const int ev0 = edge.first, ev1 = edge.second;
        if (ev0 < 0 || ev1 < 0 || ev0 >= n || ev1 >= n) {
            kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                              "ev0 < inPoints.size() && ev1 < inPoints.size()");
            continue;
        }
        const Line2 s(inPoints[size_t(ev0)], inPoints[size_t(ev1)]);
        auto touchesEnd = [&](int a, int b) { return a == ev0 || a == ev1 || b == ev0 || b == ev1; };
        auto crosses = [&](int a, int b) {
            return !touchesEnd(a, b) && Line2(inPoints[size_t(a)], inPoints[size_t(b)]).intersects(s);
        };

        // An edge that leaves the outline cannot be forced in.
        bool leavesOutline = false;
        for (int i = 0; i < n && !leavesOutline; ++i)
            leavesOutline = crosses(i, (i + 1) % n);
        if (leavesOutline)
            continue;

        std::vector<size_t> crossed;
        for (size_t k = 0; k < triangles.size(); ++k) {
            const Triangle& t = triangles[k];
            if (crosses(t.v_[0], t.v_[1]) || crosses(t.v_[1], t.v_[2]) || crosses(t.v_[2], t.v_[0]))
                crossed.push_back(k);
        }
        if (crossed.empty())
            continue;

        std::vector<int> leftOf{ev0, ev1}, rightOf{ev0, ev1};
        for (size_t k : crossed)
            for (int v : triangles[k].v_) {
                if (v == ev0 || v == ev1)
                    continue;
                const Point2& p = inPoints[size_t(v)];
                if (s.isOnNegativeSide(p))
                    leftOf.push_back(v);
                else if (s.isOnPositiveSide(p))
                    rightOf.push_back(v);
                else
                    KV_ASSERT(false);
            }
        for (std::vector<int>* side : {&leftOf, &rightOf}) {
            std::sort(side->begin(), side->end());
            side->erase(std::unique(side->begin(), side->end()), side->end());
        }
        for (auto k = crossed.rbegin(); k != crossed.rend(); ++k)
            triangles.erase(triangles.begin() + std::ptrdiff_t(*k));
        createConstrainedTriangles(inPoints, leftOf, triangles);
        createConstrainedTriangles(inPoints, rightOf, triangles);
    }
    if (removeOutside)
        removeOutsideTriangles(inPoints, triangles);
}

void Delaunay::createConstrainedTriangles(const std::vector<Point2>& inPoints, const std::vector<int>& indices,
                                          std::vector<Triangle>& triangles)
{
    // A bad index is reported and left out, so that the triangles still map
    // back through the indices actually used.
    std::vector<int> used;
    std::vector<Point2> points;
    for (int index : indices) {
        if (!(index >= 0 && index < int(inPoints.size()))) {
            kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                              "indices[i] >= 0 && indices[i] < (int)inPoints.size()");
            continue;
        }
        used.push_back(index);
        points.push_back(inPoints[size_t(index)]);
    }
    std::vector<Triangle> local;
    triangulatePoints(points, local, true);
    for (const Triangle& t : local)
        triangles.emplace_back(used[size_t(t.v_[0])], used[size_t(t.v_[1])], used[size_t(t.v_[2])]);
}
