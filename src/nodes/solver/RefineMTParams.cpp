#include "nodes/solver/RefineMTParams.h"

#include "utils/KvAssert.h"

RefineMTParams::RefineMTParams(CameraSolveNode* node, const std::vector<Camera*>& cameras,
                               const std::vector<UserTrack*>& trackers)
    : node_(node)
    , cameras_(cameras)
    , trackers_(trackers)
{
}

RefineMTParams::~RefineMTParams() = default;

MultiThreaderParam* RefineMTParams::clone() const
{
    return new RefineMTParams(*this);
}

void RefineMTParams::setCamera(int idx, Camera* camera)
{
    KV_ASSERT(idx >= 0 && idx < (int)cameras_.size());
    if (idx >= 0 && idx < int(cameras_.size()))
        cameras_[size_t(idx)] = camera;
}
