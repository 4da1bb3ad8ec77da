// Choosing the two initial frames of a solve: the pair between which the
// trackers seen in both move most across the image, weighted by how many of
// the first frame's trackers are still there in the second.

#include "nodes/solver/CameraSolveNode.h"
#include "nodes/solver/RangeSearchMTParams.h"
#include "nodes/solver/TrackerTableMTParams.h"

#include "geometry/Camera.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "utils/MultiThreader.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace
{

RangeSearchMTParams& record(MultiThreaderParam* param)
{
    return *static_cast<RangeSearchMTParams*>(param);
}

bool isSkip(const RangeSearchMTParams& p, int frame)
{
    return p.skip_[frame - p.firstFrame_] != 0;
}

// The pair (i, j), i < j, for job: the mean displacement of the trackers
// seen in both frames over the image diagonal, times the share of frame i's
// trackers still seen in j.

void scoreFramePair(int i, int j, int job, RangeSearchMTParams& p)
{
    const size_t trackers = p.trackerCount_;
    const size_t rowI = size_t(i - p.firstFrame_);
    const size_t rowJ = size_t(j - p.firstFrame_);
    const uint8_t* measuredJ = p.measured_ + rowJ * trackers;
    const double* positionsI = p.positions_ + rowI * trackers * 2;
    const double* positionsJ = p.positions_ + rowJ * trackers * 2;
    const unsigned* seenAtI = p.measuredList_ + p.measuredStart_[rowI];
    const unsigned countI = p.measuredStart_[rowI + 1] - p.measuredStart_[rowI];

    unsigned shared = 0;
    double sum = 0.0;
    for (unsigned k = 0; k < countI; ++k) {
        const unsigned t = seenAtI[k];
        if (!measuredJ[t])
            continue;
        ++shared;
        const double dx = positionsJ[2 * t] - positionsI[2 * t];
        const double dy = positionsJ[2 * t + 1] - positionsI[2 * t + 1];
        sum += std::sqrt(dx * dx + dy * dy);
    }
    if (shared < p.minimumShared_ || shared == 0)
        return;

    const double score = (sum * p.inverseDiagonal_ / double(shared)) * (double(shared) / double(countI));
    // Within one job the first pair of a score is kept; a later job only
    // takes an equal score from an earlier one when the job comes first, so
    // the order in which a worker meets its jobs does not matter.
    const bool better = score > p.bestScore_ || (score == p.bestScore_ && score > 0.0 && job < p.bestJob_);
    if (!better)
        return;
    p.bestScore_ = score;
    p.bestLength_ = j - i + 1;
    p.bestFirst_ = i;
    p.bestSecond_ = j;
    p.bestCount_ = int(shared);
    p.bestJob_ = job;
}

void rangeSearchForward(int i, MultiThreaderParam* param)
{
    RangeSearchMTParams& p = record(param);
    if (isSkip(p, i))
        return;
    for (int j = i + 1; j <= p.lastFrame_; ++j)
        if (!isSkip(p, j))
            scoreFramePair(i, j, i, p);
}

void rangeSearchBackward(int i, MultiThreaderParam* param)
{
    RangeSearchMTParams& p = record(param);
    if (isSkip(p, i))
        return;
    for (int j = i - 1; j >= p.firstFrame_; --j)
        if (!isSkip(p, j))
            scoreFramePair(j, i, i, p);
}

void rangeSearchFinish(MultiThreaderParam* param)
{
    RangeSearchMTParams& p = record(param);
    std::lock_guard lock(*p.mutex_);
    const bool better = p.bestScore_ > *p.sharedScore_ ||
                        (p.bestScore_ == *p.sharedScore_ && p.bestScore_ > 0.0 && p.bestJob_ < *p.sharedJob_);
    if (!better)
        return;
    *p.sharedLength_ = p.bestLength_;
    *p.sharedFirst_ = p.bestFirst_;
    *p.sharedSecond_ = p.bestSecond_;
    *p.sharedCount_ = p.bestCount_;
    *p.sharedScore_ = p.bestScore_;
    *p.sharedJob_ = p.bestJob_;
}

// One tracker's column of the tables: its measured frames and positions.
void fillTrackerColumn(int t, MultiThreaderParam* param)
{
    TrackerTableMTParams& p = *static_cast<TrackerTableMTParams*>(param);
    const UserTrack* track = p.trackers_[t];
    const UserTrackData* data = track ? track->getTrackData(p.clipId_) : nullptr;
    if (!data || data->inPoint_ < 0 || data->outPoint_ < data->inPoint_)
        return;
    const size_t frames = size_t(p.lastFrame_ - p.firstFrame_) + 1;
    p.flags_.assign(frames, 0);
    data->fillMeasurementArray(p.firstFrame_, p.lastFrame_, p.flags_.data());
    const size_t trackers = p.trackerCount_;
    for (size_t f = 0; f < frames; ++f) {
        if (!p.flags_[f])
            continue;
        const size_t cell = f * trackers + size_t(t);
        p.measured_[cell] = 1;
        const Point2 position = data->getPosition(p.firstFrame_ + int(f));
        p.positions_[cell * 2] = position.x;
        p.positions_[cell * 2 + 1] = position.y;
    }
}

} // namespace

bool CameraSolveNode::findInitialFrames(Camera* camera, int first, int last, int minimumShared, int lowerBound)
{
    if (refineTrackers_.empty() || !camera || last < first)
        return false;

    // A fixed initial frame outside the range has no row in the tables:
    // no partner can be found for it.
    const int fixedA = initialFrameA_;
    const int fixedB = initialFrameB_;
    const int fixed = fixedA >= 0 ? fixedA : fixedB;
    if (fixed >= 0 && (fixed < first || fixed > last))
        return false;

    const size_t trackers = refineTrackers_.size();
    const size_t frames = size_t(last - first) + 1;
    std::vector<double> positions(frames * trackers * 2, 0.0);
    std::vector<uint8_t> measured(frames * trackers, 0);
    {
        TrackerTableMTParams table;
        table.trackers_ = refineTrackers_.data();
        table.trackerCount_ = trackers;
        table.clipId_ = camera->linkedId_;
        table.firstFrame_ = first;
        table.lastFrame_ = last;
        table.positions_ = positions.data();
        table.measured_ = measured.data();
        MultiThreader reader(0);
        reader.setCallback(fillTrackerColumn);
        reader.setNumThreads(std::min(reader.getNumThreads(), int(trackers)));
        reader.run(0, int(trackers) - 1, &table);
    }
    std::vector<unsigned> measuredStart(frames + 1, 0);
    std::vector<unsigned> measuredList;
    for (size_t f = 0; f < frames; ++f) {
        for (size_t t = 0; t < trackers; ++t)
            if (measured[f * trackers + t])
                measuredList.push_back(unsigned(t));
        measuredStart[f + 1] = unsigned(measuredList.size());
    }
    std::vector<uint8_t> skip(frames, 0);
    for (size_t f = 0; f < frames; ++f)
        skip[f] = isSkipFrame(0, first + int(f)) ? 1 : 0;

    const double w = double(camera->extents_.width());
    const double h = double(camera->extents_.height());
    const double diagonal = std::sqrt(w * w + h * h);

    MultiThreader::ItemFunction item = rangeSearchForward;
    int from = first, to = last - 1;
    if (fixedA >= 0) {
        from = to = fixedA;
    } else if (fixedB >= 0) {
        item = rangeSearchBackward;
        from = to = fixedB;
    }

    std::mutex mutex;
    int sharedLength = 0, sharedFirst = -1, sharedSecond = -1, sharedCount = 0, sharedJob = -1;
    double sharedScore = 0.0;

    RangeSearchMTParams params;
    params.node_ = this;
    params.trackerCount_ = unsigned(trackers);
    params.inverseDiagonal_ = diagonal > 0.0 ? 1.0 / diagonal : 0.0;
    params.firstFrame_ = first;
    params.lastFrame_ = last;
    params.positions_ = positions.data();
    params.measured_ = measured.data();
    params.measuredList_ = measuredList.data();
    params.measuredStart_ = measuredStart.data();
    params.skip_ = skip.data();
    params.mutex_ = &mutex;
    params.sharedLength_ = &sharedLength;
    params.sharedFirst_ = &sharedFirst;
    params.sharedSecond_ = &sharedSecond;
    params.sharedCount_ = &sharedCount;
    params.sharedScore_ = &sharedScore;
    params.sharedJob_ = &sharedJob;

    MultiThreader threader(0);
    threader.setCallback(item, nullptr, rangeSearchFinish);
    threader.setNumThreads(std::min(threader.getNumThreads(), to - from + 1));

    int required = std::max(minimumShared, 0);
    auto runSearch = [&] {
        params.minimumShared_ = unsigned(required);
        params.bestLength_ = sharedLength;
        params.bestFirst_ = sharedFirst;
        params.bestSecond_ = sharedSecond;
        params.bestCount_ = 0;
        params.bestScore_ = 0.0;
        params.bestJob_ = -1;
        if (from <= to)
            threader.run(from, to, &params);
    };
    runSearch();
    while (sharedLength < 2) {
        if (required <= lowerBound)
            break;
        required = std::max(lowerBound, required * 2 / 3);
        runSearch();
    }

    if (sharedLength < 2)
        return false;
    initialFrameA_ = sharedFirst;
    initialFrameB_ = sharedSecond;
    return true;
}
