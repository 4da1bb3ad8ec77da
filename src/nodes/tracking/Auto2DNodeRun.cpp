// The automatic tracking run of the auto-track node: corners detected in
// the first frame become tracks, every track follows its feature from frame
// to frame over tracking pyramids (the next frame's pyramid is built on a
// thread of its own meanwhile), lost tracks are replaced by new features,
// inconsistent ones end, an optional second pass tracks backwards, and at
// the end short tracks go and the rest is thinned to the target number per
// frame.

#include "nodes/tracking/Auto2DNode.h"

#include "clips/LayerFrameRange.h"
#include "clips/RasterClip.h"
#include "flow/FlowFrame.h"
#include "nodes/tracking/AutoTrackEditorLink.h"
#include "nodes/tracking/AutoTrackMTParams.h"
#include "nodes/tracking/FeatureMask.h"
#include "nodes/tracking/FlowFrameField.h"
#include "nodes/tracking/PyramidBuildThread.h"
#include "nodes/tracking/ReadClipFrame.h"
#include "nodes/tracking/engine/AutoCornerBlock.h"
#include "nodes/tracking/engine/AutoCornerMap.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "raster/SimpleRasterScaler.h"
#include "tree/BatchProgressRange.h"
#include "tree/LogInfo.h"
#include "tree/TrackingTree.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"
#include "utils/MacroMode.h"
#include "utils/MultiThreader.h"
#include "utils/ThreadManager.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Share of the frame size the run works at for each proxy setting.
double proxyFraction(int proxy)
{
    switch (proxy) {
    case 1:
        return 0.5;
    case 2:
        return 1.0 / 3.0;
    case 3:
        return 0.25;
    default:
        return 1.0;
    }
}

// A project clip keys the tracks; a node's clip stands for one.
const TrackClip* trackingClip(RasterClip* clip)
{
    return clip->getSourceClip() ? clip->getSourceClip() : clip;
}

bool visibleAt(const UserTrackData* data, int frame)
{
    return data && !data->isHidden(frame);
}

int lengthOf(const UserTrackData* data)
{
    return data->outPoint_ - data->inPoint_ + 1;
}

std::unique_ptr<Raster> maskRaster(const char* name, int width, int height)
{
    std::unique_ptr<Raster> mask(createRaster(name, Pix::A8_, 0, width - 1, 0, height - 1, true));
    if (mask && mask->hasMemory())
        mask->clear();
    return mask;
}

// The first level no side of which exceeds half the larger side of level 0
// (the last level when none is that small): features found there are
// larger in the picture.
int coarseDetectionLevel(const TrackingPyramid& pyramid)
{
    const int half = std::max(pyramid.width(0), pyramid.height(0)) / 2;
    for (int level = 0; level < pyramid.levels(); ++level)
        if (pyramid.width(level) <= half && pyramid.height(level) <= half)
            return level;
    return pyramid.levels() - 1;
}

// Counts of kept tracks in an 8 x 8 grid over the region (image
// coordinates), so that the final selection prefers thinly covered cells.
class SpreadGrid
{
public:
    SpreadGrid(double x0, double x1, double y0, double y1)
        : x0_(x0)
        , y0_(y0)
        , width_(x1 - x0 + 1.0)
        , height_(y1 - y0 + 1.0)
    {
    }

    int& cell(const Point2& p)
    {
        const int cx = std::clamp(int(std::floor((p.x - x0_) * 8.0 / width_)), 0, 7);
        const int cy = std::clamp(int(std::floor((p.y - y0_) * 8.0 / height_)), 0, 7);
        return counts_[cx + 8 * cy];
    }

private:
    double x0_;
    double y0_;
    double width_;
    double height_;
    int counts_[64] = {};
};

// One automatic tracking run: the settings fixed at its start and the
// working objects that live for it.
class AutoTrackRun
{
public:
    AutoTrackRun(Auto2DNode& node, TrackingTree* tree, AutoTrackEditorLink* editor, bool preview)
        : node_(node)
        , tree_(tree)
        , editor_(editor)
        , preview_(preview)
        , threader_(1, -1)
    {
    }

    void run();

private:
    // One frame of both eyes at working size and its pyramids.
    struct Frame
    {
        std::unique_ptr<TrackingPyramid> pyramid;
        std::unique_ptr<TrackingPyramid> stereo;
    };

    bool setUp();
    void resetTracks();
    void runPass(int pass);
    void frameLoop(int pass, int ps, int pe, int d, Frame& from);
    bool readStereoFrame(int frame, Frame& into);
    std::unique_ptr<TrackingPyramid> buildPyramid(const Raster& raster, bool gradients) const;
    bool renderMask(int frame, Raster& levelMask);
    std::vector<UserTrack*> detect(int frame, int wanted, Frame& from, Raster& mask, bool initial);
    void trackStep(const std::vector<UserTrack*>& list, int from, int to, int d, Frame& fromFrame, Frame& toFrame,
                   bool maskRendered, FlowFrame* flow);
    bool pollStop(int pass, int ps, int pe, int frame);
    void endRun(const std::string& why);
    void deleteShortTracks(bool stoppedOnly);
    void selectFinalTracks();

    UserTrackData* dataOf(const UserTrack* track) const { return track->getTrackData(clipId_); }

    Auto2DNode& node_;
    TrackingTree* tree_;
    AutoTrackEditorLink* editor_;
    bool preview_;
    MultiThreader threader_;

    RasterClip* clip_ = nullptr;
    RasterClip* stereoClip_ = nullptr;
    const TrackClip* trackClip_ = nullptr;
    const TrackClip* stereoTrackClip_ = nullptr;
    UniqueId clipId_;
    int s_ = 0;
    int e_ = 0;
    float fx_ = 1.0f;
    float fy_ = 1.0f;
    int workWidth_ = 0;
    int workHeight_ = 0;
    IntRectangle region_;
    Extents search_;
    Extents stereoSearch_;
    int hw_ = 0;
    int separation_ = 0;
    int nextNumber_ = 1;
    int passes_ = 1;
    bool flow_ = false;
    bool hadTracks_ = false;
    bool stopped_ = false;
    bool flowMissingLogged_ = false;
    int detectionLevel_ = 0;
    std::unique_ptr<Raster> tmp0_;
    std::unique_ptr<Raster> tmp1_;
    std::unique_ptr<Raster> mask0_;
    std::unique_ptr<Raster> mask1_;
    std::unique_ptr<Raster> mask2_;
};

bool AutoTrackRun::setUp()
{
    Auto2DNode& n = node_;
    n.setCancelRequest(false);
    if (preview_ && !editor_) {
        KV_ASSERT(editor_);
        return false;
    }
    clip_ = n.getNodeRasterClip(0);
    if (!clip_ || !clip_->getRasterTemplate())
        return false;
    if (n.candidate_ <= 0 || n.target_ <= 0 || n.window_ <= 0 || n.search_[0] < 0 || n.search_[1] < 0)
        return false;
    const Raster& format = *clip_->getRasterTemplate();
    stereoClip_ = n.getNumInputs() > 1 ? n.getNodeRasterClip(1) : nullptr;
    if (stereoClip_) {
        if (n.stereo_[0] < 0 || n.stereo_[1] < 0 || !stereoClip_->getRasterTemplate())
            return false;
        const Raster& other = *stereoClip_->getRasterTemplate();
        if (other.width() != format.width() || other.height() != format.height())
            return false;
    }
    trackClip_ = trackingClip(clip_);
    clipId_ = trackClip_->trackClipId();
    stereoTrackClip_ = stereoClip_ ? trackingClip(stereoClip_) : nullptr;

    int first = -1, last = -1;
    getLayerFrameRange(clip_, UniqueId(), first, last);
    if (preview_) {
        s_ = e_ = editor_->currentFrame();
        if (s_ < first || s_ > last)
            return false;
    } else {
        s_ = n.startFrame_ == -1 ? first : std::max(n.startFrame_, first);
        e_ = n.endFrame_ == -1 ? last : std::min(n.endFrame_, last);
        while (s_ <= e_ && n.isSkippedFrame(s_))
            ++s_;
        while (e_ >= s_ && n.isSkippedFrame(e_))
            --e_;
        if (e_ <= s_)
            return false;
    }
    if (editor_)
        editor_->clearStopRequest();

    const int W = format.width();
    const int H = format.height();
    const double t = proxyFraction(n.proxy_);
    workWidth_ = int(std::ceil(W * t));
    workHeight_ = int(std::ceil(H * t));
    fx_ = float(double(workWidth_) / W);
    fy_ = float(double(workHeight_) / H);
    const Extents& frame = format.extents();
    const IntRectangle roi = n.roi_.isDefined() ? n.roi_ : IntRectangle(frame.x0, frame.x1, frame.y0, frame.y1);
    region_ = IntRectangle(std::max(0, int(std::ceil(roi.xmin * double(fx_)))),
                           std::min(workWidth_ - 1, int(std::floor(roi.xmax * double(fx_)))),
                           std::max(0, int(std::ceil(roi.ymin * double(fy_)))),
                           std::min(workHeight_ - 1, int(std::floor(roi.ymax * double(fy_)))));
    if (region_.width() < 1 || region_.height() < 1)
        return false;
    auto scaled = [&](const int range[2]) {
        return Extents(int(std::ceil(-range[0] * double(fx_))), int(std::floor(range[0] * double(fx_))),
                       int(std::ceil(-range[1] * double(fy_))), int(std::floor(range[1] * double(fy_))));
    };
    search_ = scaled(n.search_);
    stereoSearch_ = scaled(n.stereo_);

    const int type = Pix::typeFromChannels(4, Pix::bitsPerChannel(format.pixelType()));
    tmp0_.reset(createRaster("tmpRaster0", type, 0, workWidth_ - 1, 0, workHeight_ - 1, true));
    if (!tmp0_ || !tmp0_->hasMemory())
        return false;
    if (stereoClip_) {
        tmp1_.reset(createRaster("tmpRaster1", type, 0, workWidth_ - 1, 0, workHeight_ - 1, true));
        if (!tmp1_ || !tmp1_->hasMemory())
            return false;
    }
    return true;
}

void AutoTrackRun::resetTracks()
{
    for (UserTrack* track : node_.getTrackers()) {
        track->trackFailed_ = false;
        track->clearReferenceWindows();
        track->resetPatternTransforms();
        if (UserTrackData* data = dataOf(track))
            node_.applyTrackingParameters(data);
        if (stereoTrackClip_)
            if (UserTrackData* data = track->getTrackData(stereoTrackClip_->trackClipId()))
                node_.applyTrackingParameters(data);
    }
}

std::unique_ptr<TrackingPyramid> AutoTrackRun::buildPyramid(const Raster& raster, bool gradients) const
{
    Extents copy(region_.xmin, region_.xmax, region_.ymin, region_.ymax);
    auto pyramid = std::make_unique<TrackingPyramid>(raster, node_.channels_, copy, search_, node_.blur_, gradients,
                                                     -1, 0.65);
    if (pyramid->isEmpty())
        return nullptr;
    return pyramid;
}

bool AutoTrackRun::readStereoFrame(int frame, Frame& into)
{
    if (!readClipFrame(stereoClip_, frame, node_.proxy_, *tmp1_, editor_ != nullptr)) {
        endRun("frame " + std::to_string(frame) + " of the second eye could not be read");
        return false;
    }
    into.stereo = buildPyramid(*tmp1_, false);
    if (!into.stereo) {
        endRun("the tracking region of frame " + std::to_string(frame) + " of the second eye holds no pixels");
        return false;
    }
    KV_ASSERT(into.stereo->originX() == into.pyramid->originX());
    KV_ASSERT(into.stereo->originY() == into.pyramid->originY());
    return true;
}

// The node's mask of the frame in mask0 (working size) and its region at
// the detection level in levelMask. When nothing is rendered the level mask
// is cleared rather than left holding an older frame's mask and marks.
bool AutoTrackRun::renderMask(int frame, Raster& levelMask)
{
    if (node_.getMaskShapes().empty() || !mask0_) {
        levelMask.clear();
        return false;
    }
    mask0_->clear();
    if (!TrackingTree::renderNodeMask(tree_, clip_, frame, 0, tmp0_.get(), mask0_.get(), node_.getId(), UniqueId(),
                                      1)) {
        levelMask.clear();
        return false;
    }
    const Extents& target = levelMask.extents();
    SimpleRasterScaler().scale(*mask0_, region_, levelMask, IntRectangle(target.x0, target.x1, target.y0, target.y1));
    return true;
}

void AutoTrackRun::endRun(const std::string& why)
{
    ApplicationLog::log(node_.getName() + ": the automatic tracking run ends early: " + why);
    stopped_ = true;
}

std::vector<UserTrack*> AutoTrackRun::detect(int frame, int wanted, Frame& from, Raster& mask, bool initial)
{
    std::vector<UserTrack*> made;
    TrackingPyramid& P = *from.pyramid;
    const int L = detectionLevel_;
    const IntRectangle levelRegion(0, P.width(L) - 1, 0, P.height(L) - 1);
    AutoCornerMap map(wanted, levelRegion, node_.spread_);

    for (UserTrack* track : node_.getTrackers()) {
        const UserTrackData* data = dataOf(track);
        if (!data)
            continue;
        if (!initial && (track->trackFailed_ || data->isHidden(frame)))
            continue;
        const Point2 at = data->getPosition(frame);
        float lx = 0.0f, ly = 0.0f;
        P.toLevel(L, float(at.x * fx_ - P.originX()), float(at.y * fy_ - P.originY()), lx, ly);
        markFeatureInMask(&mask, Point2(lx, ly), separation_);
        map.addExistingFeature(lx, ly);
    }

    const Raster* gradient = P.gradient(L);
    if (!gradient
        || !findAutoCorners(*gradient, &mask, 0, map, node_.select_, float(separation_), hw_ + 1, false))
        return made;
    if (from.stereo)
        node_.matchStereoCorners(threader_, P, *from.stereo, L, levelRegion, search_, stereoSearch_, map);

    const Raster* image = P.image(0);
    int taken = 0;
    for (int b = 0; b < map.numBlocks(); ++b) {
        for (const AutoCorner& corner : map.block(b).selected()) {
            if (from.stereo && !corner.getStereoValid())
                continue;
            if (!initial && taken >= wanted)
                break;
            ++taken;
            float px = 0.0f, py = 0.0f;
            P.fromLevel(L, corner.x, corner.y, px, py);
            float red = 1.0f, green = 1.0f, blue = 1.0f;
            const int ix = int(std::floor(px));
            const int iy = int(std::floor(py));
            if (image && ix >= 0 && iy >= 0 && ix < P.width(0) && iy < P.height(0))
                image->getRGB(ix, iy, red, green, blue);
            const double x = (px + P.originX()) / fx_;
            const double y = (py + P.originY()) / fy_;
            double ox = 0.0, oy = 0.0;
            if (from.stereo) {
                const TrackingPyramid& Q = *from.stereo;
                float qx = 0.0f, qy = 0.0f;
                Q.fromLevel(L, corner.otherX, corner.otherY, qx, qy);
                ox = (qx + Q.originX()) / fx_;
                oy = (qy + Q.originY()) / fy_;
            }
            if (preview_) {
                editor_->addPreviewPoint(float(x), float(y), float(ox), float(oy));
                continue;
            }
            UserTrack* track = node_.createTracker(nextNumber_++, red, green, blue);
            node_.initTrackerData(track, trackClip_, frame, frame, x, y);
            if (from.stereo)
                node_.initTrackerData(track, stereoTrackClip_, frame, frame, ox, oy);
            track->setColour(QColor(255, 0, 255));
            made.push_back(track);
        }
        if (!initial && taken >= wanted)
            break;
    }
    node_.addTrackers(made);
    return made;
}

void AutoTrackRun::trackStep(const std::vector<UserTrack*>& list, int from, int to, int d, Frame& fromFrame,
                             Frame& toFrame, bool maskRendered, FlowFrame* flow)
{
    if (list.empty())
        return;
    const bool skipped = node_.isSkippedFrame(to);
    AutoTrackMTParams params;
    params.clip_ = trackClip_;
    params.fromFrame_ = from;
    params.toFrame_ = to;
    params.direction_ = d;
    params.minLength_ = node_.minLength_;
    params.xScale_ = fx_;
    params.yScale_ = fy_;
    params.region_ = region_;
    params.toFrameSkipped_ = skipped;
    std::unique_ptr<FlowFrameField> field;
    if (flow) {
        field = std::make_unique<FlowFrameField>(*flow);
        params.flow_ = field.get();
    }
    params.fromPyramid_ = fromFrame.pyramid.get();
    params.toPyramid_ = toFrame.pyramid.get();
    params.trackers_ = list;
    threader_.setCallback(&Auto2DNode::trackFeature);
    threader_.run(0, int(list.size()) - 1, &params);
    if (skipped)
        return;

    if (maskRendered)
        Auto2DNode::checkMaskOverlap(list, trackClip_, to, d, *mask0_);
    if (node_.consistency_ != 0)
        node_.checkConsistency(node_.consistency_, list, trackClip_, from, to, toFrame.pyramid->width(0),
                               toFrame.pyramid->height(0), fx_, fy_, region_, d);
    if (toFrame.stereo) {
        AutoTrackMTParams transfer = params;
        transfer.flow_ = nullptr;
        transfer.fromPyramid_ = toFrame.pyramid.get();
        transfer.toPyramid_ = toFrame.stereo.get();
        transfer.stereoClip_ = stereoTrackClip_;
        transfer.stereoParams_ = node_.stereoSearchParams();
        toFrame.pyramid->setSearchExtents(stereoSearch_);
        toFrame.stereo->setSearchExtents(stereoSearch_);
        threader_.setCallback(&Auto2DNode::transferFeature);
        threader_.run(0, int(list.size()) - 1, &transfer);
        toFrame.pyramid->setSearchExtents(search_);
        toFrame.stereo->setSearchExtents(search_);
    }
}

// Progress after the step to frame; true when the editor or the background
// cancel asks the run to stop.
bool AutoTrackRun::pollStop(int pass, int ps, int pe, int frame)
{
    const int span = std::abs(pe - ps);
    const float percent = span > 0 ? 100.0f * float(std::abs(frame - ps) + span * pass) / float(span * passes_)
                                   : 100.0f;
    if (editor_) {
        editor_->gotoFrame(frame);
        if (macroMode() == 2)
            reportBatchProgress(percent);
        editor_->processEvents(100);
        return editor_->stopRequested();
    }
    node_.setBackgroundProgress(percent);
    return node_.cancelRequested();
}

void AutoTrackRun::deleteShortTracks(bool stoppedOnly)
{
    const std::vector<UserTrack*>& tracks = node_.getTrackers();
    for (int i = int(tracks.size()) - 1; i >= 0; --i) {
        const UserTrack* track = tracks[size_t(i)];
        if (stoppedOnly && !track->trackFailed_)
            continue;
        const UserTrackData* data = dataOf(track);
        if (data && lengthOf(data) < node_.minLength_)
            node_.deleteTracker(i);
    }
}

void AutoTrackRun::frameLoop(int pass, int ps, int pe, int d, Frame& from)
{
    const bool mono = !stereoClip_;
    auto thread = std::make_unique<PyramidBuildThread>(clip_, node_.proxy_, *tmp0_, node_.channels_,
                                                       Extents(region_.xmin, region_.xmax, region_.ymin,
                                                               region_.ymax),
                                                       search_, node_.blur_, editor_ != nullptr);
    ThreadManager::instance().addThread(thread.get(), "PyramidBuildThread");
    int F = ps;
    int T = ps + d;
    thread->setFrameToBuild(T);
    thread->start(QThread::InheritPriority);

    while (T != pe + d) {
        Frame to;
        to.pyramid = thread->fetchRasterPyramid(T, *tmp0_);
        if (!to.pyramid) {
            endRun(thread->fetchError());
            break;
        }
        if (!mono && !readStereoFrame(T, to))
            break;
        if (T != pe) {
            thread->setFrameToBuild(T + d);
            thread->start(QThread::InheritPriority);
        }
        const bool skipped = node_.isSkippedFrame(T);
        const bool maskRendered = renderMask(T, *mask2_);

        std::unique_ptr<FlowFrame> flow;
        if (flow_) {
            const Raster* a = from.pyramid->image(0);
            const Raster* b = to.pyramid->image(0);
            KV_ASSERT(a->width() == b->width());
            KV_ASSERT(a->height() == b->height());
            flow = std::make_unique<FlowFrame>(a->width(), a->height(), true, false);
            if (!node_.computeOpticalFlow(*a, *b, *flow)) {
                if (!flowMissingLogged_)
                    ApplicationLog::log(node_.getName()
                                        + ": optical flow is not available; the steps search without it");
                flowMissingLogged_ = true;
                flow.reset();
            }
        }

        std::vector<UserTrack*> list;
        for (UserTrack* track : node_.getTrackers()) {
            const UserTrackData* data = dataOf(track);
            if (visibleAt(data, F) && !visibleAt(data, T))
                list.push_back(track);
        }
        trackStep(list, F, T, d, from, to, maskRendered, flow.get());

        if (pass == 0 && !skipped) {
            int m = 0;
            for (const UserTrack* track : node_.getTrackers())
                if (!track->trackFailed_ && visibleAt(dataOf(track), T))
                    ++m;
            const int candidate = node_.candidate_;
            if ((hadTracks_ && m < candidate) || (!hadTracks_ && m < candidate * 90 / 100)) {
                const std::vector<UserTrack*> made = detect(F, candidate - m, from, *mask1_, false);
                trackStep(made, F, T, d, from, to, maskRendered, flow.get());
            }
        }

        if (!skipped) {
            from = std::move(to);
            std::swap(mask1_, mask2_);
            F = T;
        }
        deleteShortTracks(true);
        if (pollStop(pass, ps, pe, T)) {
            stopped_ = true;
            break;
        }
        T += d;
    }

    thread->waitUntilFinished();
    ThreadManager::instance().removeThread(thread.get());
}

void AutoTrackRun::runPass(int pass)
{
    for (UserTrack* track : node_.getTrackers())
        track->trackFailed_ = false;
    const int ps = pass == 0 ? s_ : e_;
    const int pe = pass == 0 ? e_ : s_;
    const int d = pass == 0 ? 1 : -1;

    Frame from;
    if (!readClipFrame(clip_, ps, node_.proxy_, *tmp0_, editor_ != nullptr)) {
        endRun("frame " + std::to_string(ps) + " could not be read");
        return;
    }
    from.pyramid = buildPyramid(*tmp0_, true);
    if (!from.pyramid) {
        endRun("the tracking region of frame " + std::to_string(ps) + " holds no pixels");
        return;
    }
    if (stereoClip_ && !readStereoFrame(ps, from))
        return;

    detectionLevel_ = node_.scale_ == 1 ? coarseDetectionLevel(*from.pyramid) : 0;
    const int lw = from.pyramid->width(detectionLevel_);
    const int lh = from.pyramid->height(detectionLevel_);
    mask0_ = maskRaster("mask0", workWidth_, workHeight_);
    mask1_ = maskRaster("mask1", lw, lh);
    mask2_ = maskRaster("mask2", lw, lh);
    if (!mask0_ || !mask1_ || !mask2_ || !mask0_->hasMemory() || !mask1_->hasMemory() || !mask2_->hasMemory()) {
        endRun("no memory for the masks");
        return;
    }
    renderMask(ps, *mask1_);

    if (pass == 0 && !node_.isSkippedFrame(ps)) {
        int n = 0;
        for (const UserTrack* track : node_.getTrackers())
            if (visibleAt(dataOf(track), ps))
                ++n;
        if (node_.candidate_ - n >= 1) {
            const size_t before = node_.getTrackers().size();
            const std::vector<UserTrack*> made = detect(ps, node_.candidate_ - n, from, *mask1_, true);
            KV_ASSERT(preview_ || node_.getTrackers().size() == before + made.size());
        }
    }
    if (preview_)
        return;

    if (editor_) {
        editor_->gotoFrame(ps);
        if (macroMode() == 2)
            reportBatchProgress(float(pass) * 100.0f / float(passes_));
        editor_->processEvents(100);
    }

    if (!hadTracks_ && node_.getTrackers().empty()) {
        if (editor_) {
            if (macroMode() == 2)
                logInfo("Failed to find any trackers");
            else
                editor_->reportNoTrackers();
        }
        return;
    }
    frameLoop(pass, ps, pe, d, from);
}

// Thinning to the target per frame: tracks of the run's range compete, the
// long ones in thinly covered parts of the picture first.
void AutoTrackRun::selectFinalTracks()
{
    const std::vector<UserTrack*>& tracks = node_.getTrackers();
    std::vector<char> kept(tracks.size(), 1);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const UserTrackData* data = dataOf(tracks[i]);
        if (data && data->outPoint_ >= s_ && data->inPoint_ <= e_)
            kept[i] = 0;
    }
    auto covers = [&](size_t i, int f) {
        const UserTrackData* data = dataOf(tracks[i]);
        return data && data->inPoint_ <= f && f <= data->outPoint_;
    };
    for (int f = s_; f <= e_; ++f) {
        int count = 0;
        for (size_t i = 0; i < tracks.size(); ++i)
            if (kept[i] && covers(i, f))
                ++count;
        if (count >= node_.target_)
            continue;
        SpreadGrid grid(region_.xmin / double(fx_), region_.xmax / double(fx_), region_.ymin / double(fy_),
                        region_.ymax / double(fy_));
        for (size_t i = 0; i < tracks.size(); ++i)
            if (kept[i] && covers(i, f))
                ++grid.cell(dataOf(tracks[i])->getPosition(f));
        while (count < node_.target_) {
            size_t best = tracks.size();
            double bestPriority = 0.0;
            for (size_t i = 0; i < tracks.size(); ++i) {
                if (kept[i] || !covers(i, f))
                    continue;
                const UserTrackData* data = dataOf(tracks[i]);
                const double priority = double(lengthOf(data)) / (2.0 * grid.cell(data->getPosition(f)) + 1.0);
                if (best == tracks.size() || priority > bestPriority) {
                    best = i;
                    bestPriority = priority;
                }
            }
            if (best == tracks.size())
                break;
            kept[best] = 1;
            ++grid.cell(dataOf(tracks[best])->getPosition(f));
            ++count;
        }
    }
    for (int i = int(tracks.size()) - 1; i >= 0; --i)
        if (!kept[size_t(i)])
            node_.deleteTracker(i);
}

void AutoTrackRun::run()
{
    if (!setUp())
        return;
    resetTracks();
    hadTracks_ = !node_.getTrackers().empty();
    hw_ = (node_.window_ - 1) / 2;
    separation_ = std::max(node_.sep_, hw_);
    nextNumber_ = node_.getMaxAutoNumber() + 1;
    passes_ = node_.back_ && !preview_ ? 2 : 1;
    flow_ = node_.mode_ == 2;

    for (int pass = 0; pass < passes_ && !stopped_; ++pass) {
        runPass(pass);
        mask0_.reset();
        mask1_.reset();
        mask2_.reset();
        if (preview_)
            return;
    }

    deleteShortTracks(false);
    if (node_.target_ < node_.candidate_)
        selectFinalTracks();
    for (UserTrack* track : node_.getTrackers()) {
        track->clearReferenceWindows();
        track->resetPatternTransforms();
    }
}

} // namespace

void Auto2DNode::autoTrack(TrackingTree* tree, AutoTrackEditorLink* editor, bool preview)
{
    AutoTrackRun(*this, tree, editor, preview).run();
}

void Auto2DNode::runInBackground(BackgroundProgressReceiver* receiver, TrackingTree* tree)
{
    TrackingTreeNode::runInBackground(receiver);
    autoTrack(tree, nullptr, false);
}
