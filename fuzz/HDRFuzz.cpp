// Radiance HDR files as the HDR format reads them: recognition, the header
// query, reads of the whole picture into both float types, a shifted part
// and a scaled read. Only pictures of modest size are read, so a damaged
// size shows up as a refusal rather than as a large allocation.

#include "FuzzImageFormat.h"

#include "fileio/HDRRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.hdr";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    HDRRasterFileIO hdr;
    hdr.isFormatFile(file, data, unsigned(size < 128 ? size : 128));
    hdr.isFormatFile(file, nullptr, 0);

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!hdr.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x0 != 0 || y0 != 0 || x1 < 0 || y1 < 0 || x1 >= Raster::MAX_SIDE || y1 >= Raster::MAX_SIDE)
        kvfuzz::fail("readInfo answered a window outside the format's sizes");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    kvfuzz::readIntoEachType(hdr, file, {int(Pix::RGBF_), int(Pix::RGBAF_)}, x0, x1, y0, y1, 0, 0);
    kvfuzz::readShiftedPart(hdr, file, Pix::RGBAF_, x1, y1, 1, -1);
    kvfuzz::readScaled(hdr, file, Pix::RGBF_, {true});
    return 0;
}

// Flat and run-length pictures in several scan orders, one stored column
// by column.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string head = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n";
    std::string flat;
    for (int i = 0; i < 6; ++i)
        flat += std::string{char(i * 30), char(200 - i), char(7), char(130 + i)};
    for (const char* resolution : {"-Y 2 +X 3\n", "+Y 2 -X 3\n", "+X 3 -Y 2\n"})
        seeds.push_back(head + resolution + flat);

    std::string rle = head + "-Y 2 +X 10\n";
    for (int line = 0; line < 2; ++line) {
        rle += std::string("\x02\x02\x00\x0a", 4);
        rle += std::string("\x8a\x40", 2);
        rle += std::string("\x03\x01\x02\x03\x87\x50", 6);
        rle += std::string("\x0a", 1) + std::string(10, char(0x11 + line));
        rle += std::string("\x8a\x86", 2);
    }
    seeds.push_back(rle);
}
