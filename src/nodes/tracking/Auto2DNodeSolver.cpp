// The per-step operations of the automatic tracking run: moving one track
// from frame to frame, ending tracks that run into the node's mask, the
// optical-flow field of a step.

#include "nodes/tracking/Auto2DNode.h"

#include "flow/CPUHandler.h"
#include "flow/FlowFrame.h"
#include "geometry/MatrixUtils.h"
#include "nodes/tracking/AutoTrackMTParams.h"
#include "nodes/tracking/StopTrack.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Moves the end of the data's range that faces the direction of travel to
// frame: the last frame going forwards, the first going backwards.
void setLeadingEnd(UserTrackData& data, int frame, int direction)
{
    if (direction > 0)
        data.setEndFrame(frame);
    else
        data.setStartFrame(frame);
}

} // namespace

void Auto2DNode::trackFeature(int index, MultiThreaderParam* param)
{
    auto* p = static_cast<AutoTrackMTParams*>(param);
    UserTrack* track = (index >= 0 && size_t(index) < p->trackers_.size()) ? p->trackers_[size_t(index)] : nullptr;
    KV_ASSERT(track);
    if (!track || track->trackFailed_ || !p->clip_ || !p->fromPyramid_ || !p->toPyramid_)
        return;
    UserTrackData* data = track->getTrackData(p->clip_->trackClipId());
    if (!data)
        return;

    const int from = p->fromFrame_;
    const int to = p->toFrame_;
    const int d = p->direction_;
    const Point2 at = data->getPosition(from);
    const Point2 start(at.x * p->xScale_, at.y * p->yScale_);

    // A flow field carries the point most of the way, so the search only
    // polishes on the finest level.
    TrackingPoint point(*p->fromPyramid_, float(start.x), float(start.y), data->patternWindow_, p->flow_ ? 1 : 0);
    const Vector3 adjust = data->getAdjust(from);
    for (int c = 0; c < 3; ++c)
        point.illumOffset_[c] = float(adjust[c]);

    if (track->referenceWindows_.empty()) {
        point.grabReferenceWindows(*p->fromPyramid_, track->referenceWindows_);
        point.grabGradientWindows(*p->fromPyramid_, track->gradientWindows_);
        // The frame the pattern was cut from anchors the track.
        data->setKeyed(from);
    }
    const TrackingParams& params = data->trackingParams_;
    if (params.deform != 0)
        point.transform_ = data->patternTransform_;

    const Point2 before = data->getPosition(from - d);
    const Point2 predicted(2.0 * start.x - before.x * p->xScale_, 2.0 * start.y - before.y * p->yScale_);

    if (p->toFrameSkipped_) {
        // Carried over the skipped frame without a key; the next step tracks
        // from the last frame that was not skipped.
        setLeadingEnd(*data, to, d);
        return;
    }

    const int refinePasses = params.deform == 0 ? 3 : 0;
    int status;
    if (p->flow_)
        status = TrackingPoint::trackFlow(point, p->flow_, *p->fromPyramid_, *p->toPyramid_,
                                          track->referenceWindows_, track->gradientWindows_, params, predicted,
                                          refinePasses, false, false, false);
    else
        status = TrackingPoint::trackSearch(point, *p->fromPyramid_, *p->toPyramid_, track->referenceWindows_,
                                            track->gradientWindows_, params, predicted, -1, refinePasses, false,
                                            false, false);

    bool accepted = status == TrackingPoint::TRACKED;
    Point2 found;
    if (accepted) {
        found = Point2((p->toPyramid_->originX() + point.x_) / p->xScale_,
                       (p->toPyramid_->originY() + point.y_) / p->yScale_);
        // Matches in the outer band of the region are unreliable (the
        // pattern is cut off there), so they end the track.
        const IntRectangle& r = p->region_;
        const double m = std::min(r.width(), r.height()) * 0.01;
        FloatRectangle window = data->patternWindow_;
        window.centreOn(float(found.x), float(found.y));
        accepted = window.xmin >= (r.xmin + m) / p->xScale_ && window.xmax <= (r.xmax - m) / p->xScale_
                   && window.ymin >= (r.ymin + m) / p->yScale_ && window.ymax <= (r.ymax - m) / p->yScale_;
    }

    if (accepted) {
        setLeadingEnd(*data, to, d);
        data->setKey(to, UserTrackData::TRACKED, found, point.score_, adjust);
        if (data->outPoint_ - data->inPoint_ + 1 >= p->minLength_)
            track->setColour(QColor(255, 255, 0));
        data->patternTransform_ = point.transform_;
    } else {
        setLeadingEnd(*data, from, d);
        stopTrack(track);
        data->patternTransform_ = mat3Identity();
    }
}

void Auto2DNode::checkMaskOverlap(const std::vector<UserTrack*>& trackers, const TrackClip* clip, int frame,
                                  int direction, const Raster& mask)
{
    if (!clip)
        return;
    const Extents image = clip->getTrackImageExtents();
    if (!image.isDefined() || image.width() < 1 || image.height() < 1 || !mask.hasMemory()
        || mask.pixelType() != Pix::A8_)
        return;
    const Extents& m = mask.extents();
    const double sx = double(mask.width()) / image.width();
    const double sy = double(mask.height()) / image.height();
    const UniqueId clipId = clip->trackClipId();

    for (UserTrack* track : trackers) {
        KV_ASSERT(track);
        if (!track || track->trackFailed_)
            continue;
        UserTrackData* data = track->getTrackData(clipId);
        if (!data || data->isHidden(frame))
            continue;
        const Point2 at = data->getPosition(frame);
        FloatRectangle window = data->patternWindow_;
        window.centreOn(float(at.x), float(at.y));
        const Point2 probes[5] = {at,
                                  {window.xmin, window.ymin},
                                  {window.xmax, window.ymin},
                                  {window.xmax, window.ymax},
                                  {window.xmin, window.ymax}};
        for (const Point2& q : probes) {
            const double x = std::floor(q.x * sx + 0.5) + m.x0;
            const double y = std::floor(q.y * sy + 0.5) + m.y0;
            if (x < m.x0 || x > m.x1 || y < m.y0 || y > m.y1)
                continue;
            if (*mask.pixelAddress(int(x), int(y)) != 0) {
                stopTrack(track);
                if (direction > 0)
                    data->setEndFrame(frame - 1);
                else
                    data->setStartFrame(frame + 1);
                break;
            }
        }
    }
}

bool Auto2DNode::computeOpticalFlow(const Raster& from, const Raster& to, FlowFrame& flow) const
{
    KV_ASSERT(from.width() == to.width());
    KV_ASSERT(from.height() == to.height());
    // Flow on the GPU and the CPU flow itself come with the flow engine;
    // until its handler exists the step goes without a field.
    const std::unique_ptr<CPUHandler> handler(createCPUHandler(&flow, from.width(), from.height(), from.extents(), 0));
    KV_ASSERT(handler);
    return false;
}
