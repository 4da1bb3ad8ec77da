#include "nodes/tracking/engine/TrackSearchParams.h"

#include "utils/KvAssert.h"

void NCCSearchMerge(MultiThreaderParam* params)
{
    auto& p = *static_cast<TrackSearchParams*>(params);
    // A copy records only candidates above 0, so a positive shared score
    // always belongs to a recorded candidate whose place can be compared.
    if (!(p.bestScore_ > 0.0))
        return;
    KV_ASSERT(p.mutex_ && p.outScore_ && p.outX_ && p.outY_ && p.outDiff_);
    if (!p.mutex_ || !p.outScore_ || !p.outX_ || !p.outY_ || !p.outDiff_)
        return;
    std::lock_guard<std::mutex> lock(*p.mutex_);
    const bool higher = p.bestScore_ > *p.outScore_;
    const bool earlierTie = p.bestScore_ == *p.outScore_ &&
                            (p.bestY_ < *p.outY_ || (p.bestY_ == *p.outY_ && p.bestX_ < *p.outX_));
    if (!higher && !earlierTie)
        return;
    *p.outScore_ = p.bestScore_;
    *p.outX_ = p.bestX_;
    *p.outY_ = p.bestY_;
    for (int c = 0; c < 3; ++c)
        p.outDiff_[c] = p.bestDiff_[c];
}
