#pragma once

#include "utils/MultiThreaderParam.h"
#include "utils/UniqueId.h"

#include <cstdint>
#include <vector>

class UserTrack;

// The job record that reads the trackers' measurements over a frame range
// into the frame-major tables of the initial frame search, one job per
// tracker. Reading a tracker's path evaluates its curves, which dominates
// the search when done on one thread. Each job writes only its tracker's
// column; clones share the tables and keep their own scratch flags.
class TrackerTableMTParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override;

    const UserTrack* const* trackers_ = nullptr;
    size_t trackerCount_ = 0;
    UniqueId clipId_;
    int firstFrame_ = 0;
    int lastFrame_ = -1;
    // (x, y) per frame and tracker, left (0, 0) where not measured.
    double* positions_ = nullptr;
    // Set to 1 per frame and tracker where measured.
    uint8_t* measured_ = nullptr;

    // Per-clone scratch: one flag per frame of the range.
    std::vector<uint8_t> flags_;
};
