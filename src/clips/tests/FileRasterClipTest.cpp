#include "clips/ClipReadManager.h"
#include "clips/FileRasterClip.h"
#include "clips/LayerFrameRange.h"
#include "fileio/MetadataMap.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FileTestFolder.h"

#include <gtest/gtest.h>

#include <memory>

static auto* const folder = FileTestFolder::install();

namespace {

// Channel values on the 8-bit grid, so every pixel type holds them exactly.
float channel(int x, int y, int frame, int c)
{
    return float((x * 17 + y * 29 + frame * 41 + c * 53) % 256) / 255.0f;
}

// Frames 1 and 2 of "<folder>/shot_####.tif", 6 x 4 pixels, written by our
// own TIFF writer; frame 3 is missing and frame 4 is not an image.
SequenceFileName writeSequence(const std::string& dir)
{
    RasterFileIO* shared = RasterFileIOManager::instance()->findFormat("tif");
    EXPECT_NE(shared, nullptr);
    std::unique_ptr<RasterFileIO> tiff(shared->clone());
    const int type = tiff->getWritePixelType(Pix::RGB16_);
    for (int frame = 1; frame <= 2; ++frame) {
        std::unique_ptr<Raster> image(createRaster("frame", type, 0, 5, 0, 3, true));
        for (int y = 0; y <= 3; ++y)
            for (int x = 0; x <= 5; ++x)
                image->setRGB(x, y, channel(x, y, frame, 0), channel(x, y, frame, 1), channel(x, y, frame, 2));
        EXPECT_TRUE(tiff->writeRaster(SequenceFileName(dir, "shot_", "tif", frame, 4), *image, 0, 5, 0, 3,
                                      MetadataMap()));
    }
    FileTestFolder::writeFile(SequenceFileName(dir, "shot_", "tif", 4, 4).getPath(), "II*\0 not a picture");
    return SequenceFileName(dir, "shot_", "tif", 1, 4);
}

void expectFrame(const Raster& raster, int frame, const Extents& picture, float tolerance)
{
    const Extents& window = raster.extents();
    for (int y = window.y0; y <= window.y1; ++y) {
        for (int x = window.x0; x <= window.x1; ++x) {
            float r, g, b;
            raster.getRGB(x, y, r, g, b);
            const bool inside = x >= picture.x0 && x <= picture.x1 && y >= picture.y0 && y <= picture.y1;
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            EXPECT_NEAR(r, inside ? channel(x, y, frame, 0) : 0.0f, tolerance);
            EXPECT_NEAR(g, inside ? channel(x, y, frame, 1) : 0.0f, tolerance);
            EXPECT_NEAR(b, inside ? channel(x, y, frame, 2) : 0.0f, tolerance);
        }
    }
}

} // namespace

TEST(FileRasterClip, ReadsFramesIntoRastersOfOtherTypesAndWindows)
{
    FileRasterClip clip(writeSequence(folder->freshFolder("sequence")), 1, 4);
    ASSERT_TRUE(clip.readFormat());
    EXPECT_EQ(clip.getRasterTemplate()->extents(), Extents(0, 5, 0, 3));
    EXPECT_EQ(clip.getTrackImageExtents(), Extents(0, 5, 0, 3));

    struct Case {
        int pixelType;
        Extents window;
        int frame;
        float tolerance;
    };
    const Case cases[] = {
        {Pix::RGBAF_, Extents(0, 5, 0, 3), 1, 1e-4f},
        {Pix::RGB8_, Extents(0, 5, 0, 3), 2, 1e-4f},
        // Partly outside the picture: the rest of the window is cleared.
        {Pix::RGB8_, Extents(-2, 3, 1, 6), 2, 1e-4f},
        {Pix::A16_, Extents(2, 4, 1, 2), 1, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.pixelType << " frame " << c.frame);
        std::unique_ptr<Raster> raster(createRasterFromRect("dest", c.pixelType, c.window, false));
        raster->setFlag(Raster::EMPTY_);
        ASSERT_TRUE(ClipReadManager::instance()->readRaster(&clip, c.frame, *raster, 0, UniqueId()));
        EXPECT_EQ(raster->pixelType(), c.pixelType);
        EXPECT_EQ(raster->extents(), c.window);
        EXPECT_FALSE(raster->flags() & Raster::EMPTY_);
        if (c.tolerance > 0)
            expectFrame(*raster, c.frame, Extents(0, 5, 0, 3), c.tolerance);
    }
}

TEST(FileRasterClip, MissingBrokenAndOutsideFramesFail)
{
    FileRasterClip clip(writeSequence(folder->freshFolder("gaps")), 1, 4);
    for (const int frame : {0, 3, 4, 5}) {
        SCOPED_TRACE(frame);
        std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGBA8_, 0, 5, 0, 3, true));
        EXPECT_FALSE(ClipReadManager::instance()->readRaster(&clip, frame, *raster, 0, UniqueId()));
    }
    EXPECT_FALSE(ClipReadManager::instance()->readRaster(nullptr, 1, *std::unique_ptr<Raster>(createRaster(
                                                                         "dest", Pix::RGBA8_, 0, 1, 0, 1, true)),
                                                         0, UniqueId()));

    // A sequence whose first frame is missing has no description.
    FileRasterClip late(clip.getFrameFileName(3), 3, 4);
    EXPECT_FALSE(late.readFormat());
    EXPECT_EQ(late.getRasterTemplate(), nullptr);
}

TEST(FileRasterClip, CloneKeepsItsKindIdRangeAndDescription)
{
    FileRasterClip clip(writeSequence(folder->freshFolder("clone")), 1, 2);
    ASSERT_TRUE(clip.readFormat());
    RasterClip footage;
    clip.setSourceClip(&footage);

    std::unique_ptr<RasterClip> copy(clip.clone());
    ASSERT_NE(dynamic_cast<FileRasterClip*>(copy.get()), nullptr);
    EXPECT_EQ(copy->getId(), clip.getId());
    EXPECT_EQ(copy->getSourceClip(), &footage);
    ASSERT_NE(copy->getRasterTemplate(), nullptr);
    EXPECT_NE(copy->getRasterTemplate(), clip.getRasterTemplate());
    EXPECT_EQ(copy->getRasterTemplate()->extents(), Extents(0, 5, 0, 3));
    EXPECT_FALSE(copy->getRasterTemplate()->hasMemory());

    int first = 0, last = 0;
    getLayerFrameRange(copy.get(), copy->getId(), first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);

    std::unique_ptr<Raster> raster(createRaster("dest", Pix::RGBF_, 0, 5, 0, 3, true));
    ASSERT_TRUE(ClipReadManager::instance()->readRaster(copy.get(), 2, *raster, 0, UniqueId()));
    expectFrame(*raster, 2, Extents(0, 5, 0, 3), 1e-4f);
}
