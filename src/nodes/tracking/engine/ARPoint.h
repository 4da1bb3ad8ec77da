#pragma once

// One matched feature for an ARNode tree: its position in the first frame,
// its position in the second, and its weight. The caller owns the points;
// a tree only points at them, so they must outlive it.
struct ARPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float matchedX = 0.0f;
    float matchedY = 0.0f;
    float weight = 0.0f;
};
