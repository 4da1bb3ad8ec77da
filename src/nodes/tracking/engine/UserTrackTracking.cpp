// The two operations that carry a user track from one image to another with
// the pattern tracker: the frame-to-frame step along one clip and the
// transfer across the two eyes of a stereo pair.

#include "nodes/tracking/engine/UserTrack.h"

#include "nodes/tracking/engine/TrackClip.h"
#include "nodes/tracking/engine/TrackingParams.h"
#include "nodes/tracking/engine/TrackingPoint.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace
{

// Both pyramids of a step shrink by this factor from level to level.
constexpr double kLevelScale = 0.65;
// Sub-pixel halving passes of a translation-only search (the last reaches
// 1/32 pixel); a shape-refining search refines through its affine update.
constexpr int kTranslationRefinePasses = 5;
// The level cap of mode 1 stops once the coarsest pattern would be no
// larger than this many pixels across.
constexpr double kSmallestCappedPattern = 20.0;

Matrix3 identity()
{
    Matrix3 m;
    m.m[0] = m.m[4] = m.m[8] = 1.0;
    return m;
}

FloatRectangle moved(const FloatRectangle& window, const Point2& by)
{
    return FloatRectangle(float(window.xmin + by.x), float(window.xmax + by.x), float(window.ymin + by.y),
                          float(window.ymax + by.y));
}

// Whether the absolute pattern window misses the columns of one raster and
// the rows of the other altogether (a window reaching in by any amount is
// still tracked: the pyramid clamps what lies outside).
bool outsideImage(const FloatRectangle& window, const Raster& columns, const Raster& rows)
{
    const Extents& cx = columns.extents();
    const Extents& ry = rows.extents();
    return window.xmax < float(cx.x0) || window.xmin >= float(int64_t(cx.x1) + 1) || window.ymax < float(ry.y0) ||
           window.ymin >= float(int64_t(ry.y1) + 1);
}

// The integer offsets a search window reaches.
Extents searchOffsets(const FloatRectangle& s)
{
    return Extents(int32_t(std::floor(s.xmin)), int32_t(std::ceil(s.xmax)), int32_t(std::floor(s.ymin)),
                   int32_t(std::ceil(s.ymax)));
}

// Every offset the search can reach widened by the pattern window and one
// pixel for the bilinear neighbours: the only part of a frame a step reads.
Extents reachableRegion(const FloatRectangle& s, const FloatRectangle& p)
{
    return Extents(int32_t(std::floor(s.xmin + p.xmin - 1.0f)), int32_t(std::ceil(s.xmax + p.xmax + 1.0f)),
                   int32_t(std::floor(s.ymin + p.ymin - 1.0f)), int32_t(std::ceil(s.ymax + p.ymax + 1.0f)));
}

// Levels down to the last one on which the pattern is still more than
// kSmallestCappedPattern pixels across; at least one.
int patternLevelCap(const FloatRectangle& pattern)
{
    int cap = 1;
    double m = std::min(double(pattern.width()), double(pattern.height())) * kLevelScale;
    while (m > kSmallestCappedPattern && cap < TrackingPyramid::MAX_LEVELS) {
        ++cap;
        m *= kLevelScale;
    }
    return cap;
}

// Whether reference windows kept from an earlier step can be matched by a
// point with these windows: one per level, each of the level's size.
bool windowsFit(const std::vector<Raster*>& windows, const TrackingPoint& point)
{
    if (windows.size() != size_t(point.levels_))
        return false;
    for (int L = 0; L < point.levels_; ++L) {
        const Raster* w = windows[size_t(L)];
        const Extents& e = point.windows_[size_t(L)];
        if (!w || w->width() != e.width() || w->height() != e.height())
            return false;
    }
    return true;
}

} // namespace

int UserTrack::track(const TrackClip* clip, const Raster* from_raster, const Raster* to_raster, int fromFrame,
                     int toFrame, bool newReference, bool ignoreFailure, bool checkConsistency)
{
    if (fromFrame == toFrame)
        return TRACK_DONE;
    if (!clip || !from_raster || !to_raster)
        return TRACK_NO_DATA;
    KV_ASSERT(from_raster->extents() == to_raster->extents());

    trackFailed_ = true;
    UserTrackData* data = getTrackData(clip->trackClipId());
    if (!data)
        return TRACK_NO_DATA;

    const Point2 c = data->offset_ + data->getPosition(fromFrame);
    const FloatRectangle pattern = data->patternWindow_;
    const FloatRectangle& search = data->searchWindow_;
    if (outsideImage(moved(pattern, c), *from_raster, *to_raster)) {
        data->patternTransform_ = identity();
        return TRACK_OUTSIDE;
    }

    const int32_t rx = int32_t(std::floor(c.x + 0.5));
    const int32_t ry = int32_t(std::floor(c.y + 0.5));
    const Extents offsets = searchOffsets(search);
    const Extents size = reachableRegion(search, pattern);
    Extents copy = size;
    copy.translate(rx, ry);

    const TrackingParams& params = data->trackingParams_;
    const bool affine = params.deform != 0;
    const int refinePasses = affine ? 0 : kTranslationRefinePasses;

    bool update = newReference;
    if (!update)
        update = params.refMode == 1 || (params.refMode == 2 && params.refThreshold <= data->getScore(fromFrame));

    const int levelCap = params.mode == 1 ? patternLevelCap(moved(pattern, c)) : -1;

    // The from pyramid needs gradients only when new gradient windows are
    // cut from it.
    std::optional<TrackingPyramid> fromPyramid;
    auto buildFromPyramid = [&](bool gradients) {
        Extents region = copy;
        fromPyramid.reset();
        fromPyramid.emplace(*from_raster, params.channels, region, size, params.blur, gradients, levelCap,
                            kLevelScale);
        fromPyramid->setSearchExtents(offsets);
    };
    buildFromPyramid(affine && update);
    Extents toCopy = copy;
    TrackingPyramid toPyramid(*to_raster, params.channels, toCopy, size, params.blur, affine, levelCap, kLevelScale);
    int result = TRACK_NO_DATA;
    if (fromPyramid->isEmpty() || toPyramid.isEmpty()) {
        result = TRACK_OUTSIDE;
    } else {
        toPyramid.setSearchExtents(offsets);

        TrackingPoint point(*fromPyramid, float(c.x), float(c.y), pattern, -1);
        if (!update &&
            (!windowsFit(referenceWindows_, point) || (affine && !windowsFit(gradientWindows_, point)))) {
            // Nothing kept from an earlier step matches this pattern (the
            // run did not start with a new reference, or the windows were
            // changed since): the kept windows cannot be searched, a fresh
            // reference can.
            const bool kept_windows_fit = false;
            KV_ASSERT(kept_windows_fit);
            update = true;
            if (affine)
                buildFromPyramid(true);
        }
        if (update) {
            point.grabReferenceWindows(*fromPyramid, referenceWindows_);
            if (affine)
                point.grabGradientWindows(*fromPyramid, gradientWindows_);
        }
        point.transform_ = affine && !newReference ? data->patternTransform_ : identity();

        // Constant velocity along the direction of the run.
        const int previousFrame = toFrame > fromFrame ? fromFrame - 1 : fromFrame + 1;
        const Point2 previous = data->offset_ + data->getPosition(previousFrame);
        const Point2 predicted(2.0 * c.x - previous.x, 2.0 * c.y - previous.y);

        // A point without levels (a window beyond any image) has searched
        // nothing, so not even ignoreFailure keys it.
        const bool searched = point.levels_ > 0;
        const int status = searched ? TrackingPoint::trackSearch(point, *fromPyramid, toPyramid, referenceWindows_,
                                                                 gradientWindows_, params, predicted, -1,
                                                                 refinePasses, ignoreFailure, checkConsistency, true)
                                    : TrackingPoint::FAILED;
        if (searched && (ignoreFailure || status == TrackingPoint::TRACKED)) {
            const Point2 position(double(fromPyramid->originX()) + double(point.x_) - data->offset_.x,
                                  double(fromPyramid->originY()) + double(point.y_) - data->offset_.y);
            data->setKey(toFrame, UserTrackData::TRACKED, position, point.score_,
                         Vector3(point.illumOffset_[0], point.illumOffset_[1], point.illumOffset_[2]));
            data->patternTransform_ = affine ? point.transform_ : identity();
            trackFailed_ = false;
            result = TRACK_DONE;
        } else {
            result = status == TrackingPoint::LOST ? TRACK_OUTSIDE : TRACK_NO_DATA;
        }
    }
    if (result != TRACK_DONE)
        data->patternTransform_ = identity();
    return result;
}

int UserTrack::stereoTransfer(const TrackClip* fromClip, const TrackClip* toClip, const Raster* from_raster,
                              const Raster* to_raster, int frame, int refinePasses, bool ignoreFailure,
                              bool withGradients, const FloatRectangle& searchWindow)
{
    if (!fromClip || !toClip || !from_raster || !to_raster)
        return TRACK_NO_DATA;
    KV_ASSERT(from_raster->extents() == to_raster->extents());

    const UserTrackData* from_data = getTrackData(fromClip->trackClipId());
    KV_ASSERT(from_data);
    if (!from_data)
        return TRACK_NO_DATA;
    UserTrackData* to = getTrackData(toClip->trackClipId());
    if (!to) {
        to = createTrackData(*toClip, 1.0f, 1.0f);
        to->trackingParams_ = from_data->trackingParams_;
        to->offset_ = from_data->offset_;
        to->setPatternWindow(from_data->patternWindow_, true);
        to->setSearchWindow(from_data->searchWindow_, true);
        to->setStartFrame(from_data->inPoint_);
        to->setEndFrame(from_data->outPoint_);
    }
    const UserTrackData& from = *from_data;

    const Point2 c = from.offset_ + from.getPosition(frame);
    const FloatRectangle pattern = from.patternWindow_;
    if (outsideImage(moved(pattern, c), *from_raster, *to_raster))
        return TRACK_OUTSIDE;

    const TrackingParams params = from.trackingParams_;
    bool gradients = false;
    if (params.deform != 0) {
        refinePasses = 0;
        gradients = withGradients;
    }

    const int32_t rx = int32_t(std::floor(c.x + 0.5));
    const int32_t ry = int32_t(std::floor(c.y + 0.5));
    const Extents offsets = searchOffsets(searchWindow);
    const Extents size = reachableRegion(searchWindow, pattern);
    Extents fromCopy = size, toCopy = size;
    fromCopy.translate(rx, ry);
    toCopy.translate(rx, ry);

    TrackingPyramid fromPyramid(*from_raster, params.channels, fromCopy, size, params.blur, gradients, -1,
                                kLevelScale);
    TrackingPyramid toPyramid(*to_raster, params.channels, toCopy, size, params.blur, gradients, -1, kLevelScale);
    if (fromPyramid.isEmpty() || toPyramid.isEmpty())
        return TRACK_OUTSIDE;
    fromPyramid.setSearchExtents(offsets);
    toPyramid.setSearchExtents(offsets);

    TrackingPoint point(fromPyramid, float(c.x), float(c.y), pattern, -1);
    if (point.levels_ <= 0)
        return TRACK_NO_DATA;
    point.grabReferenceWindows(fromPyramid, referenceWindows_);
    if (gradients)
        point.grabGradientWindows(fromPyramid, gradientWindows_);

    const int status = TrackingPoint::trackSearch(point, fromPyramid, toPyramid, referenceWindows_, gradientWindows_,
                                                  params, Point2(0.0, 0.0), -1, refinePasses, ignoreFailure, false,
                                                  true);
    if (status != TrackingPoint::TRACKED)
        return status == TrackingPoint::LOST ? TRACK_OUTSIDE : TRACK_NO_DATA;
    const Point2 position(double(toPyramid.originX()) + double(point.x_) - to->offset_.x,
                          double(toPyramid.originY()) + double(point.y_) - to->offset_.y);
    to->setKey(frame, UserTrackData::TRACKED, position, point.score_,
               Vector3(point.illumOffset_[0], point.illumOffset_[1], point.illumOffset_[2]));
    return TRACK_DONE;
}
