#include "nodes/tracking/PyramidBuildThread.h"

#include "clips/FileRasterClip.h"
#include "nodes/tracking/ReadClipFrame.h"
#include "nodes/tracking/engine/TrackingPyramid.h"
#include "nodes/tracking/tests/ShiftedFrames.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

static auto* const folder = FileTestFolder::install();

namespace {

constexpr int W = 64;
constexpr int H = 48;

// Frames 1..4 of a moving texture, frame 3 deleted.
std::unique_ptr<FileRasterClip> sequenceWithGap(const std::string& name)
{
    const std::string dir = folder->freshFolder(name);
    const SequenceFileName first = shifted_frames::write(dir, "plate_", W, H, 1, 4, 2.0, 1.0);
    auto clip = std::make_unique<FileRasterClip>(first, 1, 4);
    EXPECT_TRUE(clip->readFormat());
    std::filesystem::remove(clip->getFrameFileName(3).getPath());
    return clip;
}

std::unique_ptr<Raster> workingRaster(int width, int height)
{
    return std::unique_ptr<Raster>(createRaster("tmpRaster0", Pix::RGBA8_, 0, width - 1, 0, height - 1, true));
}

bool samePixels(const Raster& a, const Raster& b)
{
    return a.extents() == b.extents() && a.pixelType() == b.pixelType()
           && std::memcmp(a.data(), b.data(), a.dataSize(false)) == 0;
}

const Extents region(4, W - 5, 2, H - 3);
const Extents margin(-6, 6, -6, 6);

} // namespace

TEST(PyramidBuildThread, HandsOverEachFrameItBuiltAndRefusesAMissingOne)
{
    auto clip = sequenceWithGap("gap");
    auto working = workingRaster(W, H);
    PyramidBuildThread thread(clip.get(), 0, *working, 7, region, margin, true, false);

    std::unique_ptr<Raster> frame2;
    for (int frame : {1, 2}) {
        SCOPED_TRACE(frame);
        thread.setFrameToBuild(frame);
        thread.start();
        // No sleep: the fetch itself waits for the build.
        std::unique_ptr<TrackingPyramid> pyramid = thread.fetchRasterPyramid(frame, *working);
        ASSERT_NE(pyramid, nullptr) << thread.fetchError();
        EXPECT_TRUE(thread.fetchError().empty());
        EXPECT_EQ(pyramid->originX(), region.x0);
        EXPECT_EQ(pyramid->originY(), region.y0);
        EXPECT_EQ(pyramid->width(0), region.width());
        EXPECT_NE(pyramid->gradient(0), nullptr);

        // The raster receives the frame exactly as a direct read gives it.
        auto direct = workingRaster(W, H);
        ASSERT_TRUE(readClipFrame(clip.get(), frame, 0, *direct, false));
        EXPECT_TRUE(samePixels(*working, *direct));
        if (frame == 2)
            frame2.reset(working->clone(true));
    }

    // Frame 3's file is gone: no pyramid (certainly not frame 2's again),
    // a reason naming the frame, and the caller's raster untouched.
    thread.setFrameToBuild(3);
    thread.start();
    EXPECT_EQ(thread.fetchRasterPyramid(3, *working), nullptr);
    EXPECT_NE(thread.fetchError().find("frame 3"), std::string::npos) << thread.fetchError();
    EXPECT_TRUE(samePixels(*working, *frame2));

    // The thread goes on with the next frame after a failure.
    thread.setFrameToBuild(4);
    thread.start();
    EXPECT_NE(thread.fetchRasterPyramid(4, *working), nullptr) << thread.fetchError();
}

TEST(PyramidBuildThread, AFetchOfAnotherFrameOrWithoutABuildFails)
{
    auto clip = sequenceWithGap("mismatch");
    auto working = workingRaster(W, H);
    PyramidBuildThread thread(clip.get(), 0, *working, 7, region, margin, true, false);

    // Never started.
    EXPECT_EQ(thread.fetchRasterPyramid(1, *working), nullptr);
    EXPECT_FALSE(thread.fetchError().empty());

    thread.setFrameToBuild(2);
    thread.start();
    EXPECT_EQ(thread.fetchRasterPyramid(1, *working), nullptr);
    EXPECT_NE(thread.fetchError().find("frame 2"), std::string::npos) << thread.fetchError();
    // The pyramid of the wrong frame was dropped, not kept for later.
    EXPECT_EQ(thread.fetchRasterPyramid(2, *working), nullptr);

    // A raster of another window is refused rather than half copied.
    thread.setFrameToBuild(1);
    thread.start();
    auto small = workingRaster(W / 2, H / 2);
    EXPECT_EQ(thread.fetchRasterPyramid(1, *small), nullptr);
}

TEST(PyramidBuildThread, ProxyFramesAreNearestNeighbourReductions)
{
    auto clip = sequenceWithGap("proxy");
    auto full = workingRaster(W, H);
    ASSERT_TRUE(readClipFrame(clip.get(), 2, 0, *full, false));

    // Half size: 64 x 48 becomes 32 x 24; each pixel takes the full-size
    // pixel under its centre.
    auto half = workingRaster(W / 2, H / 2);
    PyramidBuildThread thread(clip.get(), 1, *half, 7, Extents(0, W / 2 - 1, 0, H / 2 - 1), margin, true, false);
    thread.setFrameToBuild(2);
    thread.start();
    ASSERT_NE(thread.fetchRasterPyramid(2, *half), nullptr) << thread.fetchError();
    for (int y = 0; y < H / 2; ++y)
        for (int x = 0; x < W / 2; ++x)
            ASSERT_EQ(std::memcmp(half->pixelAddress(x, y), full->pixelAddress(2 * x + 1, 2 * y + 1), 4), 0)
                << x << ", " << y;

    // A proxy read of a missing frame fails as well.
    EXPECT_FALSE(readClipFrame(clip.get(), 3, 1, *half, false));
    EXPECT_FALSE(readClipFrame(nullptr, 2, 0, *full, false));
}
