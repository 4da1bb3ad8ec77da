#include "nodes/solver/TransformKeyFrames.h"

#include "geometry/Camera.h"
#include "nodes/tracking/engine/UserTrackData.h"

#include <algorithm>
#include <cmath>

std::vector<int> transformKeyFrames(const Camera& camera)
{
    std::vector<int> frames;
    const RigidTransform& transform = camera.transform_;
    const BezierAnimParam* channels[2] = {&transform.translateParam(), &transform.rotateParam()};
    for (const BezierAnimParam* channel : channels)
        for (unsigned c = 0; c < channel->numCurves(); ++c)
            for (int k = 0; k < channel->numKeys(c); ++k) {
                const double t = std::floor(channel->keyFrame(k, c) + 0.5);
                if (std::fabs(t) <= double(UserTrackData::MAX_FRAME))
                    frames.push_back(int(t));
            }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    return frames;
}

int transformKeyCount(const Camera& camera)
{
    return camera.transform_.getNumKeys(RigidTransform::TRANSLATION | RigidTransform::ROTATION);
}
