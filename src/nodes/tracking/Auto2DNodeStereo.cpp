// Stereo automatic tracking: corners found in the first eye are searched in
// the second eye's frame before tracks are made of them, and every tracking
// step carries each track's new position over into the second eye.

#include "nodes/tracking/Auto2DNode.h"

#include "nodes/tracking/AutoTrackMTParams.h"
#include "nodes/tracking/StereoCornerMTParams.h"
#include "nodes/tracking/StopTrack.h"
#include "nodes/tracking/engine/AutoCornerMap.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"
#include "utils/MultiThreader.h"

#include <algorithm>

namespace {

// The reference windows of one search, freed with it.
struct Windows
{
    std::vector<Raster*> list;
    ~Windows()
    {
        for (Raster* r : list)
            delete r;
    }
};

const std::vector<Raster*> noGradients;

} // namespace

TrackingParams Auto2DNode::stereoSearchParams() const
{
    // Both eyes see the same light and the same pattern shape, so the
    // second eye's search compensates neither.
    TrackingParams params;
    params.channels = channels_;
    params.illum = false;
    params.blur = blur_;
    params.refMode = 0;
    params.failMode = 0;
    params.failThreshold = fail_;
    params.mode = mode_;
    params.deform = 0;
    return params;
}

void Auto2DNode::matchStereoCorners(MultiThreader& threader, TrackingPyramid& first, TrackingPyramid& second,
                                    int level, const IntRectangle& region, const Extents& search,
                                    const Extents& stereo, AutoCornerMap& map) const
{
    StereoCornerMTParams params;
    for (int b = 0; b < map.numBlocks(); ++b)
        for (AutoCorner& corner : map.block(b).selected())
            params.corners_.push_back(&corner);
    const float half = 0.75f * float(window_);
    params.region_ = region;
    params.window_ = FloatRectangle(-half, half, -half, half);
    params.level_ = level;
    params.mode_ = mode_;
    params.pyramid_ = &first;
    params.otherPyramid_ = &second;
    params.params_ = stereoSearchParams();

    first.setSearchExtents(stereo);
    second.setSearchExtents(stereo);
    threader.setCallback(&Auto2DNode::matchStereoCorner);
    threader.run(0, int(params.corners_.size()) - 1, &params);
    first.setSearchExtents(search);
    second.setSearchExtents(search);
}

void Auto2DNode::matchStereoCorner(int index, MultiThreaderParam* param)
{
    auto* p = static_cast<StereoCornerMTParams*>(param);
    if (index < 0 || size_t(index) >= p->corners_.size() || !p->pyramid_ || !p->otherPyramid_)
        return;
    AutoCorner& corner = *p->corners_[size_t(index)];
    const TrackingPyramid& first = *p->pyramid_;
    const TrackingPyramid& second = *p->otherPyramid_;
    if (p->level_ < 0 || p->level_ >= first.levels() || p->level_ >= second.levels())
        return;

    float px = 0.0f, py = 0.0f;
    first.fromLevel(p->level_, corner.x, corner.y, px, py);
    const Point2 start(px + first.originX(), py + first.originY());
    TrackingPoint point(first, float(start.x), float(start.y), p->window_, 0);
    Windows references;
    point.grabReferenceWindows(first, references.list);
    const int status = TrackingPoint::trackSearch(point, first, second, references.list, noGradients, p->params_,
                                                  start, -1, 3, false, false, false);
    if (status != TrackingPoint::TRACKED)
        return;
    float ox = 0.0f, oy = 0.0f;
    second.toLevel(p->level_, point.x_, point.y_, ox, oy);
    corner.setStereo(ox, oy, true);
}

void Auto2DNode::transferFeature(int index, MultiThreaderParam* param)
{
    auto* p = static_cast<AutoTrackMTParams*>(param);
    KV_ASSERT(p->stereoClip_);
    UserTrack* track = (index >= 0 && size_t(index) < p->trackers_.size()) ? p->trackers_[size_t(index)] : nullptr;
    KV_ASSERT(track);
    if (!track || !p->clip_ || !p->stereoClip_ || !p->fromPyramid_ || !p->toPyramid_)
        return;
    UserTrackData* r = track->getTrackData(p->clip_->trackClipId());
    UserTrackData* s = track->getTrackData(p->stereoClip_->trackClipId());
    if (!r || !s)
        return;

    const TrackingPyramid& first = *p->fromPyramid_;
    const TrackingPyramid& second = *p->toPyramid_;
    const int to = p->toFrame_;
    const Point2 at = r->getPosition(to);
    const Point2 start(at.x * p->xScale_, at.y * p->yScale_);
    TrackingPoint point(first, float(start.x), float(start.y), r->patternWindow_, 0);
    Windows references;
    point.grabReferenceWindows(first, references.list);
    const int status = TrackingPoint::trackSearch(point, first, second, references.list, noGradients,
                                                  p->stereoParams_, start, -1, 3, false, false, false);

    if (status == TrackingPoint::TRACKED) {
        const Point2 found((second.originX() + point.x_) / p->xScale_, (second.originY() + point.y_) / p->yScale_);
        // Near the region's edge the pattern is cut off: no reliable match.
        const IntRectangle& g = p->region_;
        const double margin = 0.01 * std::min(g.width(), g.height());
        FloatRectangle window = r->patternWindow_;
        window.centreOn(float(found.x), float(found.y));
        if (window.xmin >= (g.xmin + margin) / p->xScale_ && window.xmax <= (g.xmax - margin) / p->xScale_
            && window.ymin >= (g.ymin + margin) / p->yScale_ && window.ymax <= (g.ymax - margin) / p->yScale_) {
            s->setStartFrame(r->inPoint_);
            s->setEndFrame(r->outPoint_);
            s->setKey(to, UserTrackData::TRACKED, found, point.score_, Vector3());
            return;
        }
    }

    // Lost in the second eye: the track ends in both.
    stopTrack(track);
    const int from = p->fromFrame_;
    for (UserTrackData* data : {r, s}) {
        if (p->direction_ > 0)
            data->setEndFrame(from);
        else
            data->setStartFrame(from);
    }
}
