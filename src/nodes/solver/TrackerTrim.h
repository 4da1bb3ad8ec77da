#pragma once

#include "utils/UniqueId.h"

#include <vector>

// Frames of one tracker that the error graph asks the node to trim. The
// graph hands the node a list of these; a tracker may appear in several.
struct TrackerTrim
{
    UniqueId tracker;
    std::vector<int> frames;
};
