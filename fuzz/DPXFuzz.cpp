// DPX files: the header with its metadata keys, the pixels of a region read
// into every integer raster type, and the header handed back to the writer
// as a template. Promises: a file the writer accepted reads back, and
// reading never writes outside the window it was given.

#include "FuzzSupport.h"

#include "fileio/DPXMetadata.h"
#include "fileio/DPXRasterFileIO.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int rasterTypes[] = {Pix::RGB8_, Pix::RGBA8_, Pix::A8_, Pix::RGB16_, Pix::RGBA16_, Pix::A16_, Pix::RGB10_,
                           Pix::RGBA10_};

// A raster with a border of known bytes around the window that is read.
struct Guarded
{
    std::unique_ptr<Raster> raster;
    std::vector<uint8_t> before;

    Guarded(int type, int width, int height)
        : raster(createRaster("fuzz", type, -2, width + 1, -2, height + 1, true))
    {
        std::memset(raster->data(), 0x5A, size_t(raster->dataSize(false)));
        before.assign(raster->data(), raster->data() + raster->dataSize(false));
    }

    // Every byte outside 0..width-1 x 0..height-1 is unchanged.
    bool borderKept(int width, int height) const
    {
        const int pixel = Pix::bytesPerPixel(raster->pixelType());
        for (int y = -2; y <= height + 1; ++y)
            for (int x = -2; x <= width + 1; ++x) {
                if (x >= 0 && x < width && y >= 0 && y < height)
                    continue;
                const size_t at = size_t(raster->pixelAddress(x, y) - raster->data());
                if (std::memcmp(raster->data() + at, before.data() + at, size_t(pixel)) != 0)
                    return false;
            }
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = kvfuzz::setUp();
    const std::string path = folder + "/input.dpx";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    DPXRasterFileIO dpx;

    (void)dpx.isFormatFile(file, data, unsigned(std::min<size_t>(size, 128)));
    (void)dpx.isFormatFile(file, nullptr, 0);
    MetadataMap keys = dpx.getMetadataKeys();
    keys["fileHeader"] = std::string();
    (void)dpx.getMetadata(file, keys);

    int channels = 0, pixelType = 0, bits = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const bool info = dpx.readInfo(file, channels, pixelType, bits, x0, x1, y0, y1);
    if (info && (x1 < x0 || y1 < y0))
        kvfuzz::fail("readInfo answered an empty window");

    // A small window placed by the input's last bytes, so that regions at
    // every edge of a large picture are read without large rasters.
    const int width = 1 + (size > 0 ? data[size - 1] % 24 : 0);
    const int height = 1 + (size > 1 ? data[size - 2] % 12 : 0);
    const int fileX = info ? (size > 2 ? int(data[size - 3] % 40) - 8 : 0) : 0;
    const int fileY = info ? (size > 3 ? int(data[size - 4] % 40) - 8 : 0) : 0;
    for (int type : rasterTypes) {
        Guarded target(type, width, height);
        (void)dpx.readRaster(file, *target.raster, 0, width - 1, 0, height - 1, fileX, fileY);
        if (!target.borderKept(width, height))
            kvfuzz::fail("a read wrote outside its window");
    }

    // The input's header as a template for a small picture.
    if (size >= 4 && DPXFileHeader::isMagic(data)) {
        std::string header(reinterpret_cast<const char*>(data), std::min<size_t>(size, DPXFileHeader::SIZE));
        header.resize(DPXFileHeader::SIZE, '\0');
        const std::string hex = DPXMetadata::toHex(reinterpret_cast<const uint8_t*>(header.data()));
        for (int type : {Pix::RGB10_, Pix::RGBA8_}) {
            const int w = info && x1 - x0 + 1 <= 64 ? x1 - x0 + 1 : 5;
            const int h = info && y1 - y0 + 1 <= 64 ? y1 - y0 + 1 : 3;
            std::unique_ptr<Raster> picture(createRaster("p", type, 0, w - 1, 0, h - 1, true));
            picture->fill(0.25f, 0.5f, 0.75f, 1.0f);
            const std::string out = folder + "/written.dpx";
            if (!dpx.writeRaster(SequenceFileName(out), *picture, 0, w - 1, 0, h - 1, {{"fileHeader", hex}}))
                continue;
            int c, t, b, a0, a1, b0, b1;
            if (!dpx.readInfo(SequenceFileName(out), c, t, b, a0, a1, b0, b1))
                kvfuzz::fail("a written file has no readable layout");
            std::unique_ptr<Raster> back(createRaster("b", type, 0, w - 1, 0, h - 1, true));
            if (!dpx.readRaster(SequenceFileName(out), *back, 0, w - 1, 0, h - 1, 0, 0))
                kvfuzz::fail("a written file does not read back");
        }
    }
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    kvfuzz::setUp();
    const std::string path = kvfuzz::setUp() + "/seed.dpx";
    DPXRasterFileIO dpx;
    auto add = [&](int type, int w, int h, const MetadataMap& metadata) {
        std::unique_ptr<Raster> raster(createRaster("s", type, 0, w - 1, 0, h - 1, true));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                raster->setRGBA(x, y, float(x) / float(w), float(y) / float(h), 0.5f, (x + y) % 2 ? 1.0f : 0.2f);
        if (dpx.writeRaster(SequenceFileName(path), *raster, 0, w - 1, 0, h - 1, metadata)) {
            std::string bytes;
            FILE* f = std::fopen(path.c_str(), "rb");
            if (f) {
                char buffer[4096];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                    bytes.append(buffer, n);
                std::fclose(f);
            }
            seeds.push_back(bytes);
        }
    };
    add(Pix::RGB10_, 7, 3, {});
    add(Pix::RGBA16_, 3, 2, {{"smpteTimecode", "01:02:03:04"}, {"edgecode", "01 02 345678 9012 12"}});
    add(Pix::RGB8_, 5, 2, {});
    add(Pix::A8_, 6, 2, {});
    add(Pix::A16_, 3, 3, {});
    add(Pix::RGBA8_, 9, 2, {{"dpx+a", "true"}});
    add(Pix::RGBA10_, 4, 4, {});
    // A little-endian file: its magic makes the template's order.
    if (!seeds.empty()) {
        DPXFileHeader header;
        std::memcpy(&header, seeds.front().data(), DPXFileHeader::SIZE);
        header.reorder(DPXFileHeader::magicFor(false));
        add(Pix::RGB10_, 7, 3, {{"fileHeader", DPXMetadata::toHex(reinterpret_cast<const uint8_t*>(&header))}});
    }
}
