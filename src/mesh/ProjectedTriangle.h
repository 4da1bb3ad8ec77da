#pragma once

#include "geometry/types/Point2.h"

// A mesh triangle turned into 2-D by a UV projection, before it is
// normalised into a UV map. Triangles join a group only with triangles of
// the same label (a cube face, a mesh group).
struct ProjectedTriangle
{
    int label = 0;
    // One point per corner, in the mesh triangle's vertex order.
    Point2 p[3];
    // Corners moved across the back seam of a wrapped projection.
    bool seam[3] = {false, false, false};
};
