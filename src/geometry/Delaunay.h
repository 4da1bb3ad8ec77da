#pragma once

#include "geometry/types/Point2.h"

#include <utility>
#include <vector>

// Delaunay triangulation of 2-D points by an incremental sweep inside a
// super triangle, with an optional removal of the triangles outside the
// polygon the points make in their given order, and a constrained form that
// forces edges in by re-triangulating both sides of each. Indices in results
// refer to the input list. Nothing is kept between calls.
//
// Nothing fails outward: a triangle whose vertices cannot give a circle (all
// on one line) prints a "FAIL" line, never contains a point and is never
// closed; a constraint that is out of range or crosses the outline is
// skipped.
class Delaunay
{
public:
    class Triangle
    {
    public:
        Triangle() = default;
        Triangle(int a, int b, int c) : v_{a, b, c} {}
        int getVertex(int i) const { return v_[i]; }
        bool operator==(const Triangle& o) const { return v_[0] == o.v_[0] && v_[1] == o.v_[1] && v_[2] == o.v_[2]; }

    private:
        friend class Delaunay;
        int v_[3] = {0, 0, 0};
        // Set during the sweep once no later point can fall in the circle.
        bool complete_ = false;
    };
    using Edge = std::pair<int, int>;

    // Empties triangles first; fewer than three points give none, exactly
    // three the one triangle (0, 1, 2).
    static void triangulatePoints(const std::vector<Point2>& points, std::vector<Triangle>& triangles,
                                  bool removeOutside);
    // The unconstrained triangulation with each constraint edge forced in;
    // the outside removal, when asked for, runs once at the end.
    static void triangulate(const std::vector<Point2>& inPoints, const std::vector<Edge>& edges,
                            std::vector<Triangle>& triangles, bool removeOutside);
    // Triangulates the points named by indices as a polygon in ascending
    // order of the set and appends the triangles, in inPoints indices.
    static void createConstrainedTriangles(const std::vector<Point2>& inPoints, const std::vector<int>& indices,
                                           std::vector<Triangle>& triangles);
    // Erases the triangles whose centroid lies outside the polygon of the
    // points (even-odd rule), and those naming no point; lists of fewer
    // than three are left alone.
    static void removeOutsideTriangles(const std::vector<Point2>& points, std::vector<Triangle>& triangles);
    // Whether p lies inside or on the circle through a, b and c. A
    // degenerate triple gives centre a, radius -1 and false.
    static bool circumCircle(const Point2& p, const Point2& a, const Point2& b, const Point2& c, Point2& centre,
                             double& radius);
};
