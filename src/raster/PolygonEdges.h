#pragma once

#include "geometry/types/Point2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The active edge table of PolygonRenderer: the outline edges that cross the
// sample row being filled, each with its crossing and slope. An edge is
// named by its outline and the index of its first vertex (the edge from
// vertex k to vertex k + 1, the last vertex's edge going to vertex 0).
class PolygonEdges
{
public:
    struct Edge
    {
        int32_t index;   // first vertex of the edge in its outline
        float x;         // where the edge crosses the current sample row
        float slope;     // dx / dy
        int32_t outline; // the outline the edge belongs to
    };

    PolygonEdges() = default;
    virtual ~PolygonEdges() = default;

    // Appends the edge from a to b as it crosses the sample row y; nothing
    // for a horizontal edge.
    void addEdge(int32_t outline, int32_t index, const Point2& a, const Point2& b, float y);
    // Removes the first edge with that outline and index, if there is one.
    void removeEdge(int32_t outline, int32_t index);
    // Orders the edges by crossing, left to right.
    void sortEdges();
    // Moves every crossing on by step rows.
    void advance(float step);

    void clear() { edges_.clear(); }
    size_t size() const { return edges_.size(); }
    const Edge& operator[](size_t i) const { return edges_[i]; }

private:
    std::vector<Edge> edges_;
};
