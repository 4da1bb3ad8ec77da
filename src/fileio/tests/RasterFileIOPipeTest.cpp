#include "fileio/MetadataMap.h"
#include "fileio/RasterFileIO.h"
#include "fileio/RasterFileIOManager.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "testsupport/FifoGuard.h"
#include "testsupport/FileTestFolder.h"
#include "utils/SequenceFileName.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

namespace {

auto* const testFolder = FileTestFolder::install();

// Every format, handed a named pipe under one of its own names, answers at
// once as for a file it cannot read: the libraries that open files by name
// are handed descriptors that were checked first.
TEST(RasterFileIOPipes, EveryFormatRefusesANamedPipe)
{
    RasterFileIOManager* manager = RasterFileIOManager::instance();
    ASSERT_GT(manager->getNumFormats(), 10);
    const std::string dir = testFolder->freshFolder("pipes");
    for (int i = 0; i < manager->getNumFormats(); ++i) {
        RasterFileIO* format = manager->getFormat(i);
        std::string extension;
        for (char c : format->getExtension()) {
            if (!std::isalnum(static_cast<unsigned char>(c)))
                break;
            extension += c;
        }
        const std::string path = FifoGuard::make(dir + "/pipe" + std::to_string(i) + "." + extension);
        const SequenceFileName file(path, false);
        bool anything = false;
        const bool finished = FifoGuard::finishes(
            [&] {
                int channels = 0, type = 0, bits = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
                anything |= format->isFormatFile(file, nullptr, 0);
                anything |= format->readInfo(file, channels, type, bits, x0, x1, y0, y1);
                std::unique_ptr<Raster> raster(createRaster("r", Pix::RGBA8_, 0, 3, 0, 3, true));
                anything |= format->readRaster(file, *raster, 0, 3, 0, 3, 0, 0);
                anything |= format->readScaledRaster(file, *raster, true);
                MetadataMap metadata;
                anything |= format->getMetadata(file, metadata) > 0;
                anything |= manager->findFormatForFile(file) != nullptr;
            },
            {path});
        EXPECT_TRUE(finished) << format->getName() << " waited on " << path;
        EXPECT_FALSE(anything) << format->getName();
    }
}

} // namespace
