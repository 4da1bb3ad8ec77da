#include "nodes/tracking/RegionTracker.h"

#include "clips/FileRasterClip.h"
#include "fileio/MetadataMap.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"
#include "testsupport/ReferencePython.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

static auto* const folder = FileTestFolder::install();

namespace
{

constexpr int kWidth = 256;
constexpr int kHeight = 160;

// Where the picture's content lies on frames 1 to 7, relative to frame 1:
// frame f shows the scene moved by these pixels.
using Offsets = std::vector<std::pair<int, int>>;
const Offsets kOffsets = {{0, 0}, {4, -3}, {9, -1}, {7, 2}, {16, 6}, {16, 6}, {13, 10}};
constexpr int kFrames = 7;

// numpy makes the frames: a random scene with structure on blocks of 16, 4
// and 1 pixels, each frame a window of it at that frame's offset. Raw RGB8,
// frame after frame, rows from the first one the tracker sees.
const char* kScript = R"(
import sys
import numpy as np
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
offsets = [tuple(map(int, s.split(','))) for s in sys.argv[4:]]
m = 32
rng = np.random.default_rng(17)
H, W = h + 2 * m, w + 2 * m
scene = np.zeros((H, W, 3))
for block, weight in ((16, 0.55), (4, 0.3), (1, 0.15)):
    coarse = rng.random((H // block + 1, W // block + 1, 3))
    scene += weight * np.kron(coarse, np.ones((block, block, 1)))[:H, :W]
scene = (scene * 255).round().clip(0, 255).astype(np.uint8)
with open(path, 'wb') as out:
    for ox, oy in offsets:
        out.write(np.ascontiguousarray(scene[m - oy:m - oy + h, m - ox:m - ox + w]).tobytes())
)";

std::vector<uint8_t> makeFrames(const std::string& dir, int width, int height, const Offsets& offsets)
{
    const std::string path = dir + "/frames.raw";
    QStringList arguments{"-c", kScript, QString::fromStdString(path), QString::number(width),
                          QString::number(height)};
    for (const auto& offset : offsets)
        arguments << QString("%1,%2").arg(offset.first).arg(offset.second);
    const ReferencePython::Result run = ReferencePython::run(ReferencePython::find("numpy"), arguments);
    EXPECT_TRUE(run.succeeded()) << run.err;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), size_t(width) * size_t(height) * 3 * kFrames);
    return bytes;
}

// The frames as "<dir>/shot_####.tif" (frames 1 to 7) in the writer's type
// for the requested one; frames in `missing` are not written.
SequenceFileName writeSequence(const std::string& dir, int width, int height, int pixelType,
                               const std::vector<int>& missing = {}, const Offsets& offsets = kOffsets)
{
    const std::vector<uint8_t> bytes = makeFrames(dir, width, height, offsets);
    RasterFileIO* shared = RasterFileIOManager::instance()->findFormat("tif");
    EXPECT_NE(shared, nullptr);
    std::unique_ptr<RasterFileIO> tiff(shared->clone());
    const int type = tiff->getWritePixelType(pixelType);
    for (int frame = 1; frame <= kFrames && bytes.size() == size_t(width) * height * 3 * kFrames; ++frame) {
        if (std::find(missing.begin(), missing.end(), frame) != missing.end())
            continue;
        std::unique_ptr<Raster> image(createRaster("frame", type, 0, width - 1, 0, height - 1, true));
        const uint8_t* p = bytes.data() + size_t(frame - 1) * size_t(width) * size_t(height) * 3;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, p += 3)
                image->setRGB(x, y, float(p[0]) / 255.0f, float(p[1]) / 255.0f, float(p[2]) / 255.0f);
        EXPECT_TRUE(tiff->writeRaster(SequenceFileName(dir, "shot_", "tif", frame, 4), *image, 0, width - 1, 0,
                                      height - 1, MetadataMap()));
    }
    return SequenceFileName(dir, "shot_", "tif", 1, 4);
}

struct SequenceClip
{
    explicit SequenceClip(const SequenceFileName& sequence)
        : clip(sequence, 1, kFrames)
    {
        EXPECT_TRUE(clip.readFormat());
    }
    FileRasterClip clip;
};

// The box's position on a frame, from its corner on frame 1.
void expectAt(const RegionTracker& tracker, int frame, int left, int top, const Offsets& offsets = kOffsets)
{
    EXPECT_EQ(tracker.currentX(), left + offsets[size_t(frame - 1)].first) << "frame " << frame;
    EXPECT_EQ(tracker.currentY(), top + offsets[size_t(frame - 1)].second) << "frame " << frame;
}

} // namespace

TEST(RegionTracker, DepthAndTilesFollowTheFrameWidth)
{
    struct Case
    {
        int32_t width, levelParam, tileSize;
    };
    // Frames below 32 pixels would round the tile side to 0.
    const Case cases[] = {{2048, 100, 32}, {720, 36, 11}, {1920, 94, 30}, {4096, 200, 64},
                          {32, 2, 1},      {31, 2, 1},    {20, 1, 1},     {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(RegionTracker::levelParamFor(c.width), c.levelParam);
        EXPECT_EQ(RegionTracker::tileSizeFor(c.width), c.tileSize);
    }
}

TEST(RegionTracker, FollowsKnownShiftsThroughAClip)
{
    // 8-bit frames are read as they are; 16-bit ones through the conversion.
    for (const int type : {int(Pix::RGB8_), int(Pix::RGB16_)}) {
        SCOPED_TRACE(type);
        SequenceClip clip(writeSequence(folder->freshFolder("known" + std::to_string(type)), kWidth, kHeight, type));
        RegionTracker tracker;
        tracker.start(&clip.clip, 1, 150, 60, 90, 110);
        EXPECT_EQ(tracker.boxWidth(), 61);
        EXPECT_EQ(tracker.boxHeight(), 51);
        expectAt(tracker, 1, 90, 60);
        for (int frame = 2; frame <= kFrames; ++frame) {
            ASSERT_EQ(tracker.trackTo(frame), 0) << frame;
            expectAt(tracker, frame, 90, 60);
        }
        for (const RegionTracker::Entry& entry : tracker.entries())
            EXPECT_EQ(entry.lost, 0) << entry.frame;
    }
}

TEST(RegionTracker, StoredFramesAnswerAtOnceAndDistantFramesAreRefused)
{
    SequenceClip clip(writeSequence(folder->freshFolder("stored"), kWidth, kHeight, Pix::RGB8_));
    RegionTracker tracker;
    tracker.start(&clip.clip, 2, 100, 50, 160, 100);
    ASSERT_EQ(tracker.trackTo(3), 0);
    ASSERT_EQ(tracker.trackTo(4), 0);
    const size_t seen = tracker.entries().size();

    // Two frames ahead: refused, nothing added, the current box kept.
    EXPECT_EQ(tracker.trackTo(6), 1);
    EXPECT_EQ(tracker.entries().size(), seen);
    expectAt(tracker, 4, 100 - 4, 50 + 3);

    // Back to a frame seen before: its stored box, no search.
    EXPECT_EQ(tracker.trackTo(2), 0);
    expectAt(tracker, 2, 100 - 4, 50 + 3);
    EXPECT_EQ(tracker.entries().size(), seen);

    // On past the last tracked frame: from the box on the last pyramid's
    // frame (4), not from the stored frame the user stepped back to.
    EXPECT_EQ(tracker.trackTo(5), 0);
    expectAt(tracker, 5, 100 - 4, 50 + 3);
    EXPECT_EQ(tracker.entries().size(), seen + 1);

    // A new start on a stored frame moves that frame's box and keeps the rest.
    tracker.start(&clip.clip, 3, 10, 12, 40, 50);
    EXPECT_EQ(tracker.entries().size(), seen + 1);
    EXPECT_EQ(tracker.entries()[1].x, 10);
    EXPECT_EQ(tracker.entries()[1].y, 12);
    expectAt(tracker, 5, 100 - 4, 50 + 3);
    EXPECT_EQ(tracker.trackTo(4), 0);
    expectAt(tracker, 4, 100 - 4, 50 + 3);
}

TEST(RegionTracker, UnreadableFramesAndNarrowClipsAreMarkedOrFollowed)
{
    SequenceClip gaps(writeSequence(folder->freshFolder("gaps"), kWidth, kHeight, Pix::RGB8_, {3}));
    RegionTracker tracker;
    tracker.start(&gaps.clip, 1, 100, 50, 160, 100);
    ASSERT_EQ(tracker.trackTo(2), 0);
    EXPECT_EQ(tracker.entries().back().lost, 0);
    // The missing frame is marked lost where the box was, and the stored
    // flag answers the next visit.
    ASSERT_EQ(tracker.trackTo(3), 0);
    EXPECT_EQ(tracker.entries().back().lost, 1);
    expectAt(tracker, 2, 100, 50);
    EXPECT_EQ(tracker.trackTo(2), 0);
    EXPECT_EQ(tracker.trackTo(3), 1);

    // Frames 24 pixels wide: tiles of one pixel on a single level, so steps
    // of up to two pixels, and tracking ends.
    const Offsets steps = {{0, 0}, {2, -1}, {3, 0}, {1, 1}, {0, 2}, {-1, 1}, {0, 0}};
    SequenceClip narrow(writeSequence(folder->freshFolder("narrow"), 24, 20, Pix::RGB8_, {}, steps));
    RegionTracker small;
    small.start(&narrow.clip, 1, 3, 3, 16, 12);
    for (int frame = 2; frame <= kFrames; ++frame) {
        ASSERT_EQ(small.trackTo(frame), 0);
        EXPECT_EQ(small.entries().back().lost, 0);
        expectAt(small, frame, 3, 3, steps);
    }
}
