#pragma once

#include "geometry/types/Vector3.h"

#include <vector>

// The pairs of a robust estimate sorted by where their first-view point lies
// in a grid over all first-view points, so that random samples spread over
// the picture: the non-empty cells in row order, each with the indexes of
// its pairs, and the running share of all pairs up to and including each
// bucket (the last close to 1).
struct SampleBuckets
{
    std::vector<std::vector<int>> buckets;
    std::vector<double> cumulative;

    // points: the first view's (normalised) points, at least one.
    static SampleBuckets make(const std::vector<Vector3>& points, int grid);
};
