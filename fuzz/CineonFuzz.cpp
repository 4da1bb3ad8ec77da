// Cineon files as the Cineon format reads them: recognition, the header
// query, reads of the whole picture into every readable type, a shifted
// part and a scaled read. Only pictures of modest size are read, so a
// damaged size shows up as a refusal rather than as a large allocation.

#include "FuzzImageFormat.h"

#include "fileio/CineonRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.cin";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    CineonRasterFileIO cin;
    cin.isFormatFile(file, data, unsigned(size < 128 ? size : 128));
    cin.isFormatFile(file, nullptr, 0);

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const bool known = cin.readInfo(file, channels, type, depth, x0, x1, y0, y1);
    // Even a file whose type is refused has its picture read (and refused)
    // when its size is modest.
    if (x0 != 0 || y0 != 0 || x1 < 0 || y1 < 0)
        return 0;
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;
    (void)known;

    kvfuzz::readIntoEachType(cin, file,
                             {int(Pix::RGB10_), int(Pix::RGBA10_), int(Pix::RGBA8_), int(Pix::RGB16_), int(Pix::A16_),
                              int(Pix::A8_)},
                             x0, x1, y0, y1, 0, 0);
    kvfuzz::readShiftedPart(cin, file, Pix::RGBA16_, x1, y1, 1, -1);
    kvfuzz::readScaled(cin, file, Pix::RGB8_, {false});
    return 0;
}

// Files written by the format itself (one, three and four channels), and
// the same with a little-endian header, another orientation and 8, 12 and
// 16-bit samples.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kvfuzz::setUp() + "/seed.cin";
    const SequenceFileName file(path);
    for (int type : {int(Pix::A16_), int(Pix::RGB10_), int(Pix::RGBA8_)}) {
        CineonRasterFileIO cin;
        std::unique_ptr<Raster> raster(createRaster("seed", type, 0, 5, 0, 3, true));
        for (int y = 0; y <= 3; ++y)
            for (int x = 0; x <= 5; ++x)
                raster->setRGBA(x, y, float(x % 3) / 2.0f, float(y) / 3.0f, 0.5f, float(x + y) / 8.0f);
        if (cin.writeRaster(file, *raster, 0, 5, 0, 3, MetadataMap()))
            seeds.push_back(kvfuzz::readAll(path));
    }
    if (seeds.empty())
        return;
    const std::string rgb = seeds[1];
    // Little-endian header: reverse every 32-bit field the reader uses.
    std::string little = rgb;
    for (size_t at : {size_t(0), size_t(4), size_t(200), size_t(204)})
        for (int i = 0; i < 2; ++i)
            std::swap(little[at + size_t(i)], little[at + 3 - size_t(i)]);
    seeds.push_back(little);
    std::string turned = rgb;
    turned[192] = 6;
    seeds.push_back(turned);
    for (char bits : {char(8), char(12), char(16)}) {
        std::string other = rgb;
        other[198] = bits;
        seeds.push_back(other);
    }
}
