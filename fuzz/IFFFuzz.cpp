// Maya IFF files as the IFF format reads them: recognition, the header
// query, reads of the whole picture into 8-bit, 16-bit, float and 10-bit
// rasters and of a shifted part. Only pictures of modest size are read.

#include "FuzzImageFormat.h"

#include "fileio/IFFRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string be16(uint16_t v)
{
    return {char(v >> 8), char(v)};
}

std::string chunk(const std::string& tag, const std::string& payload)
{
    std::string out = tag + be32(uint32_t(payload.size())) + payload;
    while (out.size() % 4)
        out.push_back('\0');
    return out;
}

std::string group(const std::string& form, const std::string& contents)
{
    return "FOR4" + be32(uint32_t(4 + contents.size())) + form + contents;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.iff";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    IFFRasterFileIO iff;
    iff.isFormatFile(file, data, unsigned(size < 128 ? size : 128));
    iff.isFormatFile(file, nullptr, 0);

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!iff.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x0 != 0 || y0 != 0 || x1 < -1 || y1 < -1 || int64_t(x1) >= Raster::MAX_SIDE || int64_t(y1) >= Raster::MAX_SIDE)
        kvfuzz::fail("readInfo answered a window no raster can have");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels == 0 || pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    kvfuzz::readIntoEachType(iff, file,
                             {int(Pix::RGBA8_), int(Pix::RGB16_), int(Pix::RGBAF_), int(Pix::A8_), int(Pix::RGBA10_)},
                             x0, x1, y0, y1, 0, 0);
    kvfuzz::readShiftedPart(iff, file, Pix::RGBA16_, x1, y1, 1, -1);
    return 0;
}

// Files of two tiles in each sample format and channel count, plain and
// run-length, with a depth chunk between the tiles.
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    struct Layout
    {
        uint32_t flags;
        uint16_t bytes;
        int channels;
        bool runLength;
    };
    for (const Layout& l : {Layout{3, 0, 4, true}, Layout{1, 0, 3, false}, Layout{2, 1, 2, true},
                            Layout{18, 1, 1, false}, Layout{7, 3, 4, false}, Layout{1, 3, 3, true}}) {
        const int B = l.bytes + 1;
        auto tileData = [&](int x1, int x2) {
            const int n = (x2 - x1 + 1) * 3;
            std::string plain;
            for (int i = 0; i < n * l.channels * B; ++i)
                plain.push_back(char((i * 37 + x1) & 0xFF));
            if (!l.runLength)
                return plain;
            // Literal packets of up to 128 bytes.
            std::string out;
            size_t i = 0;
            while (i < plain.size()) {
                const size_t count = plain.size() - i < 128 ? plain.size() - i : 128;
                out.push_back(char(count - 1));
                out.append(plain, i, count);
                i += count;
            }
            return out;
        };
        auto tile = [&](int x1, int x2) {
            return chunk("RGBA", be16(uint16_t(x1)) + be16(0) + be16(uint16_t(x2)) + be16(2) + tileData(x1, x2));
        };
        const std::string header = chunk("TBHD", be32(7) + be32(3) + be16(1) + be16(1) + be32(l.flags) +
                                                     be16(l.bytes) + be16(2) + be32(l.runLength ? 1 : 0) +
                                                     std::string(8, '\0'));
        seeds.push_back(
            group("CIMG", header + group("TBMP", tile(0, 3) + chunk("ZBUF", std::string(12, '\x01')) + tile(4, 6))));
    }
}
