#pragma once

#include "geometry/types/Point2.h"

#include <array>

class Line2;
struct Matrix3;

// One UV triangle of a texture layout: the corners, in the order of the mesh
// triangle's vertices, and the group (island) it belongs to.
class MeshObjectUVTri
{
public:
    // Kept for the texture extraction's own use; generation leaves it 0.
    int triangle = 0;
    // 0 means no group; groups are numbered from 1.
    int group = 0;
    int extra = 0;
    Point2 uv[3] = {{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}};

    // The corners through the matrix with the projective divide.
    void transform(const Matrix3& m);
    // Barycentric weights from unsigned sub-areas, so they add up to 1 even
    // outside the triangle; (0, 0, 0) for a degenerate triangle.
    std::array<double, 3> getWeights(const Point2& p) const;
    void getBounds(Point2& min, Point2& max) const;
    // Inside by the edge functions, either winding; a point outside still
    // counts when tolerance > 0 and it lies within tolerance of an edge.
    bool contains(const Point2& p, double tolerance) const;
    // Distance to the nearest edge segment, in single precision.
    double edgeDistance(const Point2& p) const;
    // Whether some edge joins a and b (either direction), ends within 1e-5.
    bool hasEdge(const Point2& a, const Point2& b) const;
    // Whether the segment properly crosses an edge; touching at an end does
    // not count.
    bool crossesEdge(const Line2& segment) const;
    // Unsigned area.
    double area() const;
};
