// Targa files as the Targa format reads them: recognition from the first
// bytes and from the file, the header query, reads of the whole picture
// into every readable type, a shifted part and a scaled read. Only pictures
// of modest size are read, so a damaged size shows up as a refusal rather
// than as a large allocation.

#include "FuzzImageFormat.h"

#include "fileio/TGARasterFileIO.h"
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

std::string header(uint8_t type, uint16_t w, uint16_t h, uint8_t depth, uint8_t descriptor)
{
    std::string s(18, '\0');
    s[2] = char(type);
    s[12] = char(w & 0xff);
    s[13] = char(w >> 8);
    s[14] = char(h & 0xff);
    s[15] = char(h >> 8);
    s[16] = char(depth);
    s[17] = char(descriptor);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.tga";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    TGARasterFileIO tga;
    const bool byHeader = tga.isFormatFile(file, data, unsigned(size < 128 ? size : 128));
    const bool byFile = tga.isFormatFile(file, nullptr, 0);
    if (size >= 18 && byHeader != byFile)
        kvfuzz::fail("the header bytes and the file were judged differently");

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!tga.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x1 < x0 || y1 < y0 || x1 - x0 >= 8192 || y1 - y0 >= 8192)
        kvfuzz::fail("readInfo answered a window outside the format's sizes");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    kvfuzz::readIntoEachType(tga, file,
                             {int(Pix::RGBA8_), int(Pix::RGB16_), int(Pix::A8_), int(Pix::RGB8_), int(Pix::A16_)},
                             x0, x1, y0, y1, x0, y0);
    kvfuzz::readShiftedPart(tga, file, Pix::RGBA16_, x1 - x0, y1 - y0, x0 + 1, y0 - 1);
    kvfuzz::readScaled(tga, file, Pix::RGB8_, {true});
    return 0;
}

// Files written by the format itself (grey, colour, with alpha), and
// run-length files of every depth with each line order.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kvfuzz::setUp() + "/seed.tga";
    const SequenceFileName file(path);
    for (int type : {int(Pix::A8_), int(Pix::RGB8_), int(Pix::RGBA16_)}) {
        TGARasterFileIO tga;
        std::unique_ptr<Raster> raster(createRaster("seed", type, 3, 9, 1, 5, true));
        for (int y = 1; y <= 5; ++y)
            for (int x = 3; x <= 9; ++x)
                raster->setRGBA(x, y, float(x % 3) / 2.0f, float(y) / 4.0f, 0.5f, float(x + y) / 14.0f);
        if (tga.writeRaster(file, *raster, 3, 9, 1, 5, MetadataMap()))
            seeds.push_back(kvfuzz::readAll(path));
    }
    const std::string runs[] = {std::string("\x83\x10", 2), std::string("\x01\x20\x30", 3)};
    struct Rle
    {
        uint8_t type, depth, descriptor;
    };
    for (const Rle& r : {Rle{10, 24, 0x20}, Rle{10, 32, 0x08}, Rle{11, 8, 0x10}, Rle{10, 16, 0x00}}) {
        std::string s = header(r.type, 4, 3, r.depth, r.descriptor);
        const int bytes = (r.depth + 7) / 8;
        for (int line = 0; line < 3; ++line) {
            s += char(0x81);
            s += std::string(size_t(bytes), char(0x40 + line));
            s += char(0x01);
            s += std::string(size_t(bytes) * 2, char(0x90));
        }
        seeds.push_back(s);
    }
}
