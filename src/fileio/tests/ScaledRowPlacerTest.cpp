#include "fileio/ScaledRowPlacer.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// Every pixel of the picture different: column and row in red and green.
std::unique_ptr<Raster> picture(const Extents& window)
{
    std::unique_ptr<Raster> r(createRaster("picture", Pix::RGBAF_, window.x0, window.x1, window.y0, window.y1, true));
    for (int y = window.y0; y <= window.y1; ++y)
        for (int x = window.x0; x <= window.x1; ++x)
            r->setRGBA(x, y, float(x), float(y), 0.5f, 1.0f);
    return r;
}

std::unique_ptr<Raster> cleared(const Extents& window)
{
    std::unique_ptr<Raster> r(createRaster("raster", Pix::RGBAF_, window.x0, window.x1, window.y0, window.y1, true));
    r->clear();
    return r;
}

} // namespace

// Rows handed over one by one, upwards or downwards, gathered in blocks of
// one row, a few rows or all of them, give what copyRect gives from the
// whole picture into the rectangle the placer names; and the rectangle is
// the centred one, counted from the raster's origin.
TEST(ScaledRowPlacer, RowsByRowGiveTheWholeCopy)
{
    struct Case
    {
        Extents picture;
        Extents raster;
        bool keepAspect;
        Extents target; // counted from the raster's origin
    };
    const Case cases[] = {
        {Extents(0, 199, 0, 99), Extents(0, 99, 0, 99), true, Extents(0, 99, 25, 74)},
        {Extents(0, 199, 0, 99), Extents(10, 109, -50, 49), true, Extents(0, 99, 25, 74)},
        {Extents(0, 36, 0, 299), Extents(-3, 20, 4, 40), false, Extents(0, 23, 0, 36)},
        {Extents(0, 9, 0, 6), Extents(0, 40, 0, 60), false, Extents(0, 40, 0, 60)},
        {Extents(3, 12, -4, 30), Extents(0, 15, 0, 15), true, Extents(5, 10, 0, 15)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Raster> whole = picture(c.picture);
        for (bool upwards : {true, false}) {
            for (uint64_t blockBytes : {uint64_t(1), uint64_t(16 * 3 * c.picture.width()), uint64_t(1) << 24}) {
                SCOPED_TRACE(::testing::Message() << c.picture.width() << "x" << c.picture.height() << " into "
                                                  << c.raster.width() << "x" << c.raster.height() << " up "
                                                  << upwards << " block " << blockBytes);
                std::unique_ptr<Raster> expected = cleared(c.raster);
                std::unique_ptr<Raster> placed = cleared(c.raster);
                {
                    ScaledRowPlacer placer(*placed, c.picture, c.keepAspect, upwards, blockBytes);
                    const Extents& t = placer.target();
                    EXPECT_EQ(t.x0, c.raster.x0 + c.target.x0);
                    EXPECT_EQ(t.x1, c.raster.x0 + c.target.x1);
                    EXPECT_EQ(t.y0, c.raster.y0 + c.target.y0);
                    EXPECT_EQ(t.y1, c.raster.y0 + c.target.y1);
                    expected->copyRect(*whole, c.picture, t);
                    for (int k = 0; k < c.picture.height(); ++k) {
                        const int row = upwards ? c.picture.y0 + k : c.picture.y1 - k;
                        ASSERT_TRUE(placer.take(*whole, row, row));
                    }
                }
                EXPECT_EQ(std::memcmp(expected->data(), placed->data(), size_t(placed->dataSize(false))), 0);
            }
        }
    }
}

// A source row that is not the raster's type, or does not hold the
// picture's columns, is refused.
TEST(ScaledRowPlacer, UnfitSourcesAreRefused)
{
    std::unique_ptr<Raster> raster = cleared(Extents(0, 9, 0, 9));
    ScaledRowPlacer placer(*raster, Extents(0, 19, 0, 19), false, true, 1 << 20);
    std::unique_ptr<Raster> bytes(createRaster("bytes", Pix::RGBA8_, 0, 19, 0, 0, true));
    std::unique_ptr<Raster> narrow(createRaster("narrow", Pix::RGBAF_, 0, 9, 0, 0, true));
    const int wanted = placer.pictureRow(raster->extents().y0);
    EXPECT_TRUE(placer.wants(wanted));
    EXPECT_FALSE(placer.take(*bytes, 0, wanted));
    EXPECT_FALSE(placer.take(*narrow, 0, wanted));
}
