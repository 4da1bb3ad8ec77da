#pragma once

#include "geometry/types/Point2.h"

#include <utility>
#include <vector>

// The work record of VanishingTool::vanishingObjectiveLM: the placed
// segments (first and second pin) and the mean of their crossings, from
// which the two parameters are an offset.
struct VanishingObjectiveData
{
    std::vector<std::pair<Point2, Point2>> segments;
    Point2 average;
};
