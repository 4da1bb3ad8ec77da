#pragma once

// Tracks and frames for the tests of the automatic tracking steps.

#include "clips/RasterClip.h"
#include "nodes/tracking/ReadClipFrame.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/engine/UserTrack.h"
#include "nodes/tracking/engine/UserTrackData.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace track_fixtures {

// A clip without pictures whose frames are width x height.
inline std::unique_ptr<RasterClip> describedClip(int width, int height, int first, int last)
{
    auto clip = std::make_unique<RasterClip>();
    clip->setFrameRange(first, last);
    std::unique_ptr<Raster> format(createRaster("format", Pix::RGBA8_, 0, width - 1, 0, height - 1, false));
    clip->setRasterTemplate(*format);
    return clip;
}

// An automatic track on the clip, keyed (flag 2) at frame with its data
// covering that frame alone, with square windows of the given half-sizes.
inline UserTrack* keyedTrack(const std::string& name, const TrackClip& clip, int frame, const Point2& at,
                             float patternHalf = 7.0f, float searchHalf = 16.0f)
{
    auto* track = new UserTrack(name, true);
    UserTrackData* data = track->createTrackData(clip, 1.0f, 1.0f);
    EXPECT_TRUE(data->setSearchWindow(FloatRectangle(-searchHalf, searchHalf, -searchHalf, searchHalf), true));
    EXPECT_TRUE(data->setPatternWindow(FloatRectangle(-patternHalf, patternHalf, -patternHalf, patternHalf), true));
    data->setStartFrame(frame);
    data->setEndFrame(frame);
    data->setKey(frame, UserTrackData::KEYED, at, 1.0f, Vector3());
    return track;
}

// Frame of the clip read at working size (proxy as the run passes it).
inline std::unique_ptr<Raster> readFrame(RasterClip& clip, int frame, int width, int height, int proxy = 0)
{
    std::unique_ptr<Raster> raster(createRaster("tmpRaster0", Pix::RGBA8_, 0, width - 1, 0, height - 1, true));
    EXPECT_TRUE(readClipFrame(&clip, frame, proxy, *raster, false)) << "frame " << frame;
    return raster;
}

// The run's pyramid of a working frame: gradient levels, no level limit.
inline std::unique_ptr<TrackingPyramid> pyramidOf(const Raster& frame, const Extents& region, const Extents& search,
                                                  bool gradients = true)
{
    Extents copy = region;
    return std::make_unique<TrackingPyramid>(frame, 7, copy, search, true, gradients, -1, 0.65);
}

} // namespace track_fixtures
