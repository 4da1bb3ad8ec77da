#include "nodes/tracking/PyramidBuildThread.h"

#include "nodes/tracking/ReadClipFrame.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

PyramidBuildThread::PyramidBuildThread(RasterClip* clip, int proxy, const Raster& target, int channels,
                                       const Extents& region, const Extents& searchMargin, bool smooth,
                                       bool useCache)
    : clip_(clip)
    , proxy_(proxy)
    , target_(target.clone(false))
    , channels_(channels)
    , region_(region)
    , searchMargin_(searchMargin)
    , smooth_(smooth)
    , useCache_(useCache)
{
    target_->allocate();
}

PyramidBuildThread::~PyramidBuildThread()
{
    // Deleting a running QThread aborts the program; the owner normally
    // waits first, and this keeps an early exit safe too.
    stop();
    wait();
}

void PyramidBuildThread::waitUntilFinished()
{
    wait();
}

void PyramidBuildThread::process()
{
    busy_ = true;
    // The owner fetches every pyramid before it starts the next build.
    KV_ASSERT(pyramid_ == nullptr);
    pyramid_.reset();
    targetFrame_ = -1;
    buildError_.clear();
    const int frame = frameToBuild_;
    if (!target_->hasMemory()) {
        buildError_ = "no memory for the frame raster of frame " + std::to_string(frame);
    } else if (!readClipFrame(clip_, frame, proxy_, *target_, useCache_)) {
        buildError_ = "frame " + std::to_string(frame) + " could not be read";
    } else if (!isStopRequested()) {
        Extents region = region_;
        auto pyramid = std::make_unique<TrackingPyramid>(*target_, channels_, region, searchMargin_, smooth_, true,
                                                         -1, 0.65);
        if (pyramid->isEmpty()) {
            buildError_ = "the tracking region of frame " + std::to_string(frame) + " holds no pixels";
        } else {
            pyramid_ = std::move(pyramid);
            targetFrame_ = frame;
        }
    } else {
        buildError_ = "the build of frame " + std::to_string(frame) + " was stopped";
    }
    busy_ = false;
}

std::unique_ptr<TrackingPyramid> PyramidBuildThread::fetchRasterPyramid(int frame, Raster& raster)
{
    waitUntilFinished();
    fetchError_.clear();
    if (!pyramid_) {
        if (!buildError_.empty())
            fetchError_ = buildError_;
        else if (caughtOutOfMemory())
            fetchError_ = "memory ran out while frame " + std::to_string(frameToBuild_) + " was built";
        else
            fetchError_ = "no pyramid was built for frame " + std::to_string(frame);
        return nullptr;
    }
    if (frame != targetFrame_) {
        fetchError_ = "frame " + std::to_string(frame) + " was asked for but frame " + std::to_string(targetFrame_)
                      + " was built";
        pyramid_.reset();
        return nullptr;
    }
    if (!(target_->extents() == raster.extents()) || target_->pixelType() != raster.pixelType()
        || !raster.hasMemory()) {
        fetchError_ = "the raster for frame " + std::to_string(frame) + " does not match the frames read";
        return nullptr;
    }
    raster.copyFrom(*target_);
    return std::move(pyramid_);
}
