// SGI files as the SGI format reads them: recognition from the first bytes
// and from the file, the header query, reads of the whole picture into the
// readable types, a shifted part and a scaled read. Only pictures of modest
// size are read, so a damaged size shows up as a refusal rather than as a
// large allocation.

#include "FuzzImageFormat.h"

#include "fileio/SGIImage.h"
#include "fileio/SGIRasterFileIO.h"
#include "geometry/Param.h"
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

// The library's messages would flood the output of a long run.
void quiet(const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.sgi";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    SGIRasterFileIO sgi;
    img_seterrorhandler(quiet);
    sgi.isFormatFile(file, data, unsigned(size < 128 ? size : 128));
    sgi.isFormatFile(file, nullptr, 0);

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!sgi.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x0 != 0 || y0 != 0 || x1 < -1 || y1 < -1 || x1 > 65534 || y1 > 65534)
        kvfuzz::fail("readInfo answered a window outside the format's sizes");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels == 0 || pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    kvfuzz::readIntoEachType(sgi, file,
                             {int(Pix::RGBA8_), int(Pix::RGB16_), int(Pix::A8_), int(Pix::RGBA10_)},
                             x0, x1, y0, y1, 0, 0);
    kvfuzz::readShiftedPart(sgi, file, Pix::RGBA16_, x1, y1, 1, -1);
    kvfuzz::readScaled(sgi, file, Pix::RGB8_, {true, false});
    return 0;
}

// Small files written by the format itself (8 and 16 bits, one, three and
// four channels, run-length and verbatim), one a single row, and a
// little-endian file.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kvfuzz::setUp() + "/seed.sgi";
    const SequenceFileName file(path);
    img_seterrorhandler(quiet);
    struct Own
    {
        int type;
        int compression;
        int height;
    };
    for (const Own& own : {Own{Pix::RGB8_, 2, 5}, Own{Pix::RGBA16_, 1, 5}, Own{Pix::A8_, 0, 5},
                           Own{Pix::RGBA8_, 0, 4}, Own{Pix::RGB16_, 2, 1}}) {
        SGIRasterFileIO sgi;
        sgi.getParam(0)->param()->setComponent(0, own.compression);
        std::unique_ptr<Raster> raster(createRaster("seed", own.type, 0, 6, 0, own.height - 1, true));
        for (int y = 0; y < own.height; ++y)
            for (int x = 0; x <= 6; ++x)
                raster->setRGBA(x, y, float(x % 3) / 2.0f, float(y) / 4.0f, 0.5f, float(x + y) / 10.0f);
        if (sgi.writeRaster(file, *raster, 0, 6, 0, own.height - 1, MetadataMap()))
            seeds.push_back(kvfuzz::readAll(path));
    }
    std::string little(512, '\0');
    const uint8_t head[] = {0xDA, 0x01, 0x01, 0x00, 0x03, 0x00, 0x02, 0x00, 0x02, 0x00, 0x03, 0x00};
    little.replace(0, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
    for (int i = 0; i < 12; ++i)
        little.push_back(char(i * 20));
    seeds.push_back(little);
}
