// JPEG files as the JPEG format reads them: recognition, the header query,
// reads of the whole picture into every readable type, a shifted part, a
// scaled read and the EXIF metadata. Only pictures of modest size are read,
// so a damaged size shows up as a refusal rather than as a large
// allocation. The library's messages go to /dev/null.

#include "FuzzImageFormat.h"

#include "fileio/JPEGRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

void quiet()
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    JPEGRasterFileIO::setMessageStream(sink);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.jpg";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    quiet();
    const SequenceFileName file(path);
    JPEGRasterFileIO jpeg;
    jpeg.isFormatFile(file, data, unsigned(size < 128 ? size : 128));
    jpeg.isFormatFile(file, nullptr, 0);

    MetadataMap metadata = jpeg.getMetadataKeys();
    jpeg.getMetadata(file, metadata);

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!jpeg.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x0 != 0 || y0 != 0 || x1 < 0 || y1 < 0 || x1 > 65535 || y1 > 65535)
        kvfuzz::fail("readInfo answered a window outside the format's sizes");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    kvfuzz::readIntoEachType(jpeg, file,
                             {int(Pix::RGBA8_), int(Pix::RGB16_), int(Pix::A8_), int(Pix::A16_)},
                             x0, x1, y0, y1, 0, 0);
    kvfuzz::readShiftedPart(jpeg, file, Pix::RGBA16_, x1, y1, 1, -1);
    kvfuzz::readScaled(jpeg, file, Pix::RGB8_, {true});
    return 0;
}

// Colour and grey files written by the format itself.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    quiet();
    const std::string path = kvfuzz::setUp() + "/seed.jpg";
    const SequenceFileName file(path);
    for (int type : {int(Pix::RGB8_), int(Pix::A8_)}) {
        JPEGRasterFileIO jpeg;
        std::unique_ptr<Raster> raster(createRaster("seed", type, 0, 17, 0, 9, true));
        for (int y = 0; y <= 9; ++y)
            for (int x = 0; x <= 17; ++x)
                raster->setRGBA(x, y, float(x % 5) / 4.0f, float(y) / 9.0f, 0.5f, float(x + y) / 26.0f);
        if (jpeg.writeRaster(file, *raster, 0, 17, 0, 9, MetadataMap()))
            seeds.push_back(kvfuzz::readAll(path));
    }
}
