// Every operation of a format opens the file by its operating-system path:
// a name that holds a folder variable is expanded for recognition, the
// header query and the pixels alike.

#include "fileio/QTRasterFileIO.h"
#include "fileio/SGIRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/RasterType.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TestGuiApplication.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

TEST(FolderVariables, FormatsExpandTheNameInEveryOperation)
{
    testGuiApplication();
    QTemporaryDir dir;
    ScopedEnv folder("KV_TEST_PICTURES", dir.path().toUtf8().constData());
    std::unique_ptr<Raster> picture(createRaster("p", Pix::RGB8_, 0, 7, 0, 5, true));
    picture->fill(0.25f, 0.5f, 0.75f);

    SGIRasterFileIO sgi;
    QTRasterFileIO png("PNG");
    struct Case { RasterFileIO* format; const char* name; };
    for (const Case& c : {Case{&sgi, "$(KV_TEST_PICTURES)/p.sgi"}, Case{&png, "$(KV_TEST_PICTURES)/p.png"}}) {
        const SequenceFileName file(c.name, false);
        ASSERT_TRUE(c.format->writeRaster(file, *picture, 0, 7, 0, 5, MetadataMap())) << c.name;
        EXPECT_TRUE(c.format->isFormatFile(file, nullptr, 0)) << c.name;
        int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        ASSERT_TRUE(c.format->readInfo(file, channels, type, depth, x0, x1, y0, y1)) << c.name;
        EXPECT_EQ(x1, 7);
        EXPECT_EQ(y1, 5);
        std::unique_ptr<Raster> back(createRaster("b", Pix::RGB8_, 0, 7, 0, 5, true));
        ASSERT_TRUE(c.format->readRaster(file, *back, 0, 7, 0, 5, 0, 0)) << c.name;
        EXPECT_EQ(back->pixelAddress(3, 3)[1], picture->pixelAddress(3, 3)[1]) << c.name;
        std::unique_ptr<Raster> small(createRaster("s", Pix::RGB8_, 0, 3, 0, 2, true));
        EXPECT_TRUE(c.format->readScaledRaster(file, *small, true)) << c.name;
    }
}
