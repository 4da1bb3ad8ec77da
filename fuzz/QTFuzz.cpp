// Pictures read through Qt's image readers, as the toolkit formats offer
// them (PNG, BMP, GIF, ICO, the portable maps, XBM, XPM, WebP): recognition,
// the header query and reads of the whole picture, a shifted part and a
// scaled copy, for every offered format that takes the file.

#include "FuzzImageFormat.h"

#include "fileio/QTRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <QCoreApplication>
#include <QImageReader>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Qt finds its image plug-ins through the application object.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "QTFuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)application;
    // Decoders asked for huge pictures fail rather than allocate.
    QImageReader::setAllocationLimit(64);
}

std::vector<std::unique_ptr<QTRasterFileIO>>& formats()
{
    static std::vector<std::unique_ptr<QTRasterFileIO>> list = [] {
        ensureApplication();
        std::vector<std::unique_ptr<QTRasterFileIO>> made;
        for (const std::string& name : QTRasterFileIO::offeredFormats()) {
            std::string upper = name;
            for (char& c : upper)
                c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            auto format = std::make_unique<QTRasterFileIO>(upper);
            if (!format->getName().empty())
                made.push_back(std::move(format));
        }
        return made;
    }();
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.img";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    for (auto& format : formats()) {
        format->isFormatFile(file, data, unsigned(size < 128 ? size : 128));
        int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        if (!format->readInfo(file, channels, type, depth, x0, x1, y0, y1))
            continue;
        if (x1 < x0 || y1 < y0)
            kvfuzz::fail("readInfo answered an empty window");
        const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
        if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
            continue;
        kvfuzz::readIntoEachType(*format, file, {int(Pix::RGBA8_), int(Pix::RGB16_), int(Pix::A8_)}, x0, x1, y0,
                                 y1, 0, 0);
        kvfuzz::readShiftedPart(*format, file, Pix::RGBA8_, x1 - x0, y1 - y0, 1, -1);
        kvfuzz::readScaled(*format, file, Pix::RGB8_, {true, false});
    }
    return 0;
}

// Small pictures written by the formats that Qt also writes, with and
// without alpha.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kvfuzz::setUp() + "/seed.img";
    const SequenceFileName file(path);
    for (auto& format : formats())
        for (int type : {int(Pix::RGB8_), int(Pix::RGBA8_)}) {
            if (!format->canWritePixelType(type))
                continue;
            std::unique_ptr<Raster> raster(createRaster("seed", type, 0, 6, 0, 4, true));
            for (int y = 0; y <= 4; ++y)
                for (int x = 0; x <= 6; ++x)
                    raster->setRGBA(x, y, float(x) / 6.0f, float(y) / 4.0f, 0.5f, float(x + y) / 10.0f);
            if (format->writeRaster(file, *raster, 0, 6, 0, 4, MetadataMap()))
                seeds.push_back(kvfuzz::readAll(path));
        }
}
