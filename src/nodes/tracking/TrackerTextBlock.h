#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One block of a tracker text file: a tracker's measured frames on one
// input of its node.
struct TrackerTextBlock
{
    struct Frame
    {
        int32_t frame = 0;
        double x = 0.0;
        double y = 0.0;
        // 1 when the file gave none.
        double score = 1.0;
    };

    std::string name;
    // The node input counted from 1 (2 is the second eye of a stereo node).
    int32_t clipNumber = 1;
    std::vector<Frame> frames;
    // False when the file ended, or a broken frame line ended the reading,
    // before the block's count of frame lines was read.
    bool complete = true;
};
