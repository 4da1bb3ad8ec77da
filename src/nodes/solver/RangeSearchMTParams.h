#pragma once

#include "utils/MultiThreaderParam.h"

#include <cstdint>
#include <mutex>

class CameraSolveNode;

// The job record of the initial frame search: one job per start frame (or
// per end frame when the second frame is fixed) scores that frame against
// every partner. The tracker tables are read-only and shared by every
// clone; each clone keeps its own best pair, merged into the caller's under
// the mutex when the clone's portion ends.
//
// Tables are frame-major: row f - firstFrame_ holds one entry per tracker,
// so the two rows of a pair are read front to back.
class RangeSearchMTParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override;

    const CameraSolveNode* node_ = nullptr;
    unsigned trackerCount_ = 0;
    unsigned minimumShared_ = 0;
    double inverseDiagonal_ = 0.0;
    int firstFrame_ = 0;
    int lastFrame_ = -1;
    // (x, y) per frame and tracker, (0, 0) where not measured.
    const double* positions_ = nullptr;
    // 1 per frame and tracker where measured.
    const uint8_t* measured_ = nullptr;
    // Per frame of the range, the trackers measured there, in tracker order:
    // measuredList_[measuredStart_[f] .. measuredStart_[f + 1] - 1].
    const unsigned* measuredList_ = nullptr;
    const unsigned* measuredStart_ = nullptr;
    // 1 per frame of the range that is a skip frame of input 0.
    const uint8_t* skip_ = nullptr;

    int bestLength_ = 0;
    int bestFirst_ = -1;
    int bestSecond_ = -1;
    int bestCount_ = 0;
    double bestScore_ = 0.0;
    // The job that found the best pair: equal scores go to the lower job,
    // so the merged pair does not depend on how jobs were spread.
    int bestJob_ = -1;

    std::mutex* mutex_ = nullptr;
    int* sharedLength_ = nullptr;
    int* sharedFirst_ = nullptr;
    int* sharedSecond_ = nullptr;
    int* sharedCount_ = nullptr;
    double* sharedScore_ = nullptr;
    int* sharedJob_ = nullptr;
};
