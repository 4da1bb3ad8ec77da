#pragma once

#include "geometry/types/Matrix3x4.h"
#include "geometry/types/Point2.h"

#include <vector>

// The observations of one point handed to the triangulation objective: the
// image position and the projection matrix of every view, in the same order.
struct TriangulateData
{
    TriangulateData(const std::vector<Matrix3x4>& matrices, const std::vector<Point2>& positions);

    std::vector<Point2> p;
    std::vector<Matrix3x4> P;
};
