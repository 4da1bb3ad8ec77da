#include "fileio/IFFRasterFileIO.h"

#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"

#include "fileio/FileRegion.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterTypeCheck.h"
#include "fileio/RasterWindowCheck.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/SafeInputFile.h"
#include "utils/SequenceFileName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// An open file with its size, so that no chunk is followed past the end.
struct IFFFile
{
    FileHandle file;
    int64_t size = 0;

    bool open(const std::string& path)
    {
        SafeInputFile opened;
        if (!opened.open(path))
            return false;
        size = opened.size();
        file.reset(opened.releaseStream());
        return file != nullptr;
    }
    int64_t tell() const { return int64_t(std::ftell(file.get())); }
    // Moves to offset inside the file; false (and the reading stops) for
    // anything past its end or a seek that lands elsewhere.
    bool seek(int64_t offset)
    {
        if (offset < 0 || offset > size || std::fseek(file.get(), long(offset), SEEK_SET) != 0)
            return false;
        return tell() == offset;
    }
    bool read(void* buffer, size_t count) { return std::fread(buffer, 1, count, file.get()) == count; }
    bool atEnd() const { return tell() >= size; }
};

uint32_t be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t be16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

bool tagIs(const char* tag, const char* expected)
{
    return std::memcmp(tag, expected, 4) == 0;
}

// A chunk as read: its tag (the form type for a "FOR4" group), the size of
// what follows the header, and the offset of the next chunk.
struct IFFChunkHeader
{
    char tag[4] = {};
    uint32_t size = 0;
    int64_t dataStart = 0;
    int64_t end = 0;
    bool group = false;
};

bool readChunkHeader(IFFFile& f, IFFChunkHeader& chunk)
{
    uint8_t bytes[8];
    if (!f.read(bytes, 8))
        return false;
    std::memcpy(chunk.tag, bytes, 4);
    chunk.size = be32(bytes + 4);
    chunk.group = tagIs(chunk.tag, "FOR4");
    if (chunk.group) {
        if (chunk.size < 4 || !f.read(chunk.tag, 4))
            return false;
        chunk.size -= 4;
    }
    chunk.dataStart = f.tell();
    chunk.end = chunk.dataStart + ((int64_t(chunk.size) + 3) & ~int64_t(3));
    return true;
}

// The image header ("TBHD"); fields the reader does not use are left out.
struct IFFImageHeader
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t flags = 0;
    uint16_t bytes = 0;
    uint16_t tiles = 0;
    uint32_t compression = 0;
};

// Channel count of the tile data from the header's flags.
int channelCount(const IFFImageHeader& header)
{
    switch (header.flags & ~4u) {
    case 3:
        return 4;
    case 1:
        return 3;
    case 2:
        return 2;
    case 18:
        return 1;
    default:
        return 0;
    }
}

// The first chunk must be the group "FOR4" of form type "CIMG" (a plain
// chunk tagged "CIMG" passes as well).
bool readFormHeader(IFFFile& f)
{
    IFFChunkHeader chunk;
    return readChunkHeader(f, chunk) && tagIs(chunk.tag, "CIMG");
}

// Reads chunk headers from the current position until the first "TBHD" and
// reads it; the file is left at the end of that chunk.
bool findImageHeader(IFFFile& f, IFFImageHeader& header)
{
    IFFChunkHeader chunk;
    while (readChunkHeader(f, chunk)) {
        if (!tagIs(chunk.tag, "TBHD")) {
            if (!f.seek(chunk.end))
                return false;
            continue;
        }
        uint8_t bytes[32] = {};
        const size_t count = std::min<size_t>(chunk.size, sizeof bytes);
        if (!f.read(bytes, count))
            return false;
        header.width = be32(bytes);
        header.height = be32(bytes + 4);
        header.flags = be32(bytes + 12);
        header.bytes = be16(bytes + 16);
        header.tiles = be16(bytes + 18);
        header.compression = be32(bytes + 20);
        // A longer header is skipped whole, so the scan goes on from the
        // next chunk.
        return f.seek(std::min(chunk.end, f.size));
    }
    return false;
}

bool openWithHeader(const SequenceFileName& file, IFFFile& f, IFFImageHeader& header)
{
    return f.open(osPath(file)) && readFormHeader(f) && findImageHeader(f, header);
}

// The decoded size of a run-length stream when its control bytes end
// exactly at its end; 0 otherwise.
uint64_t runLengthSize(const uint8_t* data, size_t length)
{
    uint64_t decoded = 0;
    size_t i = 0;
    while (i < length) {
        const uint8_t c = data[i];
        const size_t count = size_t(c & 0x7F) + 1;
        i += (c & 0x80) ? 2 : count + 1;
        decoded += count;
    }
    return i == length ? decoded : 0;
}

// Decodes a well-formed stream into exactly out.size() bytes.
bool decodeRunLength(const uint8_t* data, size_t length, std::vector<uint8_t>& out)
{
    size_t i = 0, o = 0;
    while (i < length && o < out.size()) {
        const uint8_t c = data[i++];
        const size_t count = size_t(c & 0x7F) + 1;
        if (o + count > out.size())
            return false;
        if (c & 0x80) {
            if (i >= length)
                return false;
            std::memset(out.data() + o, data[i++], count);
        } else {
            if (i + count > length)
                return false;
            std::memcpy(out.data() + o, data + i, count);
            i += count;
        }
        o += count;
    }
    return o == out.size();
}

enum class SampleKind { Byte, Short, Float };

// Channel values from the raw samples; float samples are carried as their
// bit patterns.
struct Channels
{
    uint32_t r, g, b, a;
};

// Conversions of one sample into the raster's channel depths.
struct Convert
{
    SampleKind kind;

    static float asFloat(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // clamp(v, m): 0 below 0 (and for a value that is not a number), m
    // above m, else truncated.
    static uint32_t clamp(double v, uint32_t m)
    {
        if (!(v > 0.0))
            return 0;
        if (v > double(m))
            return m;
        return uint32_t(v);
    }
    uint32_t to8(uint32_t s) const
    {
        switch (kind) {
        case SampleKind::Byte:
            return s;
        case SampleKind::Short:
            return s >> 8;
        default:
            return clamp(double(asFloat(s)) * 255.9, 255);
        }
    }
    uint32_t to16(uint32_t s) const
    {
        switch (kind) {
        case SampleKind::Byte:
            return s * 257u;
        case SampleKind::Short:
            return s;
        default:
            return clamp(double(asFloat(s)) * 65535.9, 65535);
        }
    }
    uint32_t to10(uint32_t s) const
    {
        switch (kind) {
        case SampleKind::Byte:
            return (s << 2) | (s >> 6);
        case SampleKind::Short:
            return s >> 6;
        default:
            return clamp(double(asFloat(s)) * 1023.9, 1023);
        }
    }
    float toF(uint32_t s) const
    {
        switch (kind) {
        case SampleKind::Byte:
            return float(double(s) / 255.0);
        case SampleKind::Short:
            return float(double(s) / 65535.0);
        default:
            return asFloat(s);
        }
    }
};

void storePixel(uint8_t* p, int pixelType, const Channels& c, const Convert& cv)
{
    switch (pixelType) {
    case Pix::RGB8_: {
        auto* px = reinterpret_cast<PixelRGB8*>(p);
        px->r = uint8_t(cv.to8(c.r)), px->g = uint8_t(cv.to8(c.g)), px->b = uint8_t(cv.to8(c.b));
        break;
    }
    case Pix::RGBA8_: {
        auto* px = reinterpret_cast<PixelRGBA8*>(p);
        px->r = uint8_t(cv.to8(c.r)), px->g = uint8_t(cv.to8(c.g)), px->b = uint8_t(cv.to8(c.b));
        px->a = uint8_t(cv.to8(c.a));
        break;
    }
    case Pix::A8_:
        reinterpret_cast<PixelA8*>(p)->a = uint8_t(cv.to8(c.a));
        break;
    case Pix::RGB16_: {
        auto* px = reinterpret_cast<PixelRGB16*>(p);
        px->r = uint16_t(cv.to16(c.r)), px->g = uint16_t(cv.to16(c.g)), px->b = uint16_t(cv.to16(c.b));
        break;
    }
    case Pix::RGBA16_: {
        auto* px = reinterpret_cast<PixelRGBA16*>(p);
        px->r = uint16_t(cv.to16(c.r)), px->g = uint16_t(cv.to16(c.g)), px->b = uint16_t(cv.to16(c.b));
        px->a = uint16_t(cv.to16(c.a));
        break;
    }
    case Pix::A16_:
        reinterpret_cast<PixelA16*>(p)->a = uint16_t(cv.to16(c.a));
        break;
    case Pix::RGBF_: {
        auto* px = reinterpret_cast<PixelRGBF*>(p);
        px->r = cv.toF(c.r), px->g = cv.toF(c.g), px->b = cv.toF(c.b);
        break;
    }
    case Pix::RGBAF_: {
        auto* px = reinterpret_cast<PixelRGBAF*>(p);
        px->r = cv.toF(c.r), px->g = cv.toF(c.g), px->b = cv.toF(c.b), px->a = cv.toF(c.a);
        break;
    }
    case Pix::AF_:
        reinterpret_cast<PixelAF*>(p)->a = cv.toF(c.a);
        break;
    case Pix::RGB10_:
        reinterpret_cast<PixelRGB10*>(p)->word = PixelChannel::packWord(cv.to10(c.r), cv.to10(c.g), cv.to10(c.b), 0);
        break;
    case Pix::RGBA10_:
        reinterpret_cast<PixelRGBA10*>(p)->word =
            PixelChannel::packWord(cv.to10(c.r), cv.to10(c.g), cv.to10(c.b), cv.to10(c.a) >> 8);
        break;
    default:
        break;
    }
}

bool isReadableStructure(int pixelType)
{
    return Pix::isPixelStructure(pixelType);
}

// The opaque alpha of a sample kind, as a raw sample.
uint32_t opaque(SampleKind kind)
{
    switch (kind) {
    case SampleKind::Byte:
        return 255;
    case SampleKind::Short:
        return 65535;
    default: {
        const float one = 1.0f;
        uint32_t bits;
        std::memcpy(&bits, &one, 4);
        return bits;
    }
    }
}

// The region of the picture being read and where it goes in the raster.
struct ReadRegion
{
    int64_t xmin, xmax, ymin, ymax;
    int x0, y0;
};

enum class TileResult { Done, Stop };

// Reads the tile whose "RGBA" chunk has just been entered and copies its
// part of the region into the raster.
TileResult readTile(IFFFile& f, const IFFChunkHeader& chunk, const IFFImageHeader& header, int channels,
                    const ReadRegion& region, Raster& raster)
{
    // A payload too short for its tile header is skipped whole.
    if (chunk.size < 8)
        return f.seek(chunk.end) ? TileResult::Done : TileResult::Stop;
    uint8_t bytes[8];
    if (!f.read(bytes, 8))
        return TileResult::Stop;
    const int64_t tx1 = be16(bytes), ty1 = be16(bytes + 2), tx2 = be16(bytes + 4), ty2 = be16(bytes + 6);
    const int64_t w = tx2 - tx1 + 1, h = ty2 - ty1 + 1;
    if (tx1 > tx2 || ty1 > ty2 || tx2 > int64_t(header.width) || ty2 > int64_t(header.height) ||
        w > int64_t(header.width) || h > int64_t(header.height))
        return TileResult::Stop;

    const bool overlaps = !(tx2 < region.xmin || tx1 > region.xmax || ty2 < region.ymin || ty1 > region.ymax);
    SampleKind kind;
    size_t B;
    switch (header.bytes) {
    case 0:
        kind = SampleKind::Byte, B = 1;
        break;
    case 1:
        kind = SampleKind::Short, B = 2;
        break;
    case 3:
        kind = SampleKind::Float, B = 4;
        break;
    default:
        return f.seek(chunk.end) ? TileResult::Done : TileResult::Stop;
    }
    if (!overlaps)
        return f.seek(chunk.end) ? TileResult::Done : TileResult::Stop;

    const size_t length = size_t(chunk.size) - 8;
    if (chunk.dataStart + 8 + int64_t(length) > f.size)
        return TileResult::Stop;
    std::vector<uint8_t> data;
    try {
        data.resize(length);
    } catch (const std::bad_alloc&) {
        return TileResult::Stop;
    }
    if (!f.read(data.data(), length))
        return TileResult::Stop;

    const size_t n = size_t(w * h);
    const size_t C = size_t(channels);
    const uint64_t needed = uint64_t(B) * n * C;
    std::vector<uint32_t> samples; // plane * n + pixel
    const bool runLength = runLengthSize(data.data(), length) == needed;
    // Plain data shorter than the tile needs is refused rather than read
    // past its end.
    if (!runLength && length < needed)
        return TileResult::Stop;
    try {
        samples.resize(n * C);
    } catch (const std::bad_alloc&) {
        return TileResult::Stop;
    }
    if (runLength) {
        std::vector<uint8_t> decoded;
        try {
            decoded.resize(size_t(needed));
        } catch (const std::bad_alloc&) {
            return TileResult::Stop;
        }
        if (!decodeRunLength(data.data(), length, decoded))
            return TileResult::Stop;
        const size_t planeBytes = n * C;
        for (size_t k = 0; k < planeBytes; ++k) {
            uint32_t v = 0;
            for (size_t j = 0; j < B; ++j)
                v = (v << 8) | decoded[j * planeBytes + k];
            samples[k] = v;
        }
    } else {
        for (size_t pixel = 0; pixel < n; ++pixel)
            for (size_t plane = 0; plane < C; ++plane) {
                const uint8_t* s = data.data() + (pixel * C + plane) * B;
                uint32_t v = 0;
                for (size_t j = 0; j < B; ++j)
                    v = (v << 8) | s[j];
                samples[plane * n + pixel] = v;
            }
    }

    const Convert cv{kind};
    const uint32_t full = opaque(kind);
    const int pixelType = raster.pixelType();
    const int pixelSize = raster.pixelSize();
    const int64_t yFrom = std::max(ty1, region.ymin), yTo = std::min(ty2, region.ymax);
    const int64_t xFrom = std::max(tx1, region.xmin), xTo = std::min(tx2, region.xmax);
    for (int64_t y = yFrom; y <= yTo; ++y) {
        uint8_t* p = raster.pixelAddress(int(region.x0 + (xFrom - region.xmin)), int(region.y0 + (y - region.ymin)));
        for (int64_t x = xFrom; x <= xTo; ++x, p += pixelSize) {
            const size_t pixel = size_t((y - ty1) * w + (x - tx1));
            auto plane = [&](size_t k) { return samples[k * n + pixel]; };
            Channels c;
            switch (channels) {
            case 1:
                c = {plane(0), plane(0), plane(0), plane(0)};
                break;
            case 2:
                c = {plane(1), plane(1), plane(1), plane(0)};
                break;
            case 3:
                c = {plane(2), plane(1), plane(0), full};
                break;
            default:
                c = {plane(3), plane(2), plane(1), plane(0)};
                break;
            }
            storePixel(p, pixelType, c, cv);
        }
    }
    return f.seek(chunk.end) ? TileResult::Done : TileResult::Stop;
}

} // namespace

IFFRasterFileIO::IFFRasterFileIO()
    : RasterFileIO(0)
{
}

RasterFileIO* IFFRasterFileIO::clone() const
{
    return new IFFRasterFileIO(*this);
}

std::string IFFRasterFileIO::getName() const
{
    return "IFF";
}

std::string IFFRasterFileIO::getDescription() const
{
    return "Maya IFF";
}

std::string IFFRasterFileIO::getExtension() const
{
    return "iff";
}

bool IFFRasterFileIO::canReadPixelType(int pixelType) const
{
    switch (pixelType) {
    case Pix::ANY_:
    case Pix::ANY8_:
    case Pix::ANY16_:
    case Pix::ANYF_:
        return true;
    default:
        return isReadableStructure(pixelType);
    }
}

bool IFFRasterFileIO::canWritePixelType(int) const
{
    return false;
}

bool IFFRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    if (header && headerBytes >= 12 &&
        (!tagIs(reinterpret_cast<const char*>(header), "FOR4") ||
         !tagIs(reinterpret_cast<const char*>(header) + 8, "CIMG")))
        return false;
    IFFFile f;
    if (!f.open(osPath(file)))
        return false;
    // Without the first bytes from the caller, the file's own are checked.
    uint8_t first[12];
    if (!f.read(first, 12) || !tagIs(reinterpret_cast<const char*>(first), "FOR4") ||
        !tagIs(reinterpret_cast<const char*>(first) + 8, "CIMG"))
        return false;
    IFFImageHeader imageHeader;
    if (!findImageHeader(f, imageHeader))
        return false;
    return imageHeader.compression == 0 || imageHeader.compression == 1;
}

uint64_t IFFRasterFileIO::maxPixelsPerByte() const
{
    // Run-length coded tiles keep a run of 128 samples of a channel to two
    // bytes.
    return 128;
}

bool IFFRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                               int& x1, int& y0, int& y1)
{
    IFFFile f;
    IFFImageHeader header;
    if (!openWithHeader(file, f, header))
        return false;
    // Sizes beyond any raster are refused rather than wrapped into ints.
    if (!pictureClaimPlausible(header.width, header.height, 0, 0))
        return false;
    bitDepth = header.bytes + 1;
    switch (header.flags & ~4u) {
    case 1:
        channels = CHANNELS_RGB;
        pixelType = Pix::typeFromChannels(3, 8 * bitDepth);
        break;
    case 2:
    case 3:
        channels = CHANNELS_RGBA;
        pixelType = Pix::typeFromChannels(4, 8 * bitDepth);
        break;
    case 18:
        channels = CHANNELS_SINGLE;
        pixelType = Pix::typeFromChannels(1, 8 * bitDepth);
        break;
    default:
        channels = CHANNELS_UNSUPPORTED;
        pixelType = Pix::INVALID_;
        break;
    }
    x0 = 0;
    x1 = int(header.width) - 1;
    y0 = 0;
    y1 = int(header.height) - 1;
    return true;
}

bool IFFRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                 int fileX, int fileY)
{
    if (!acceptRasterType(isReadableStructure(raster.pixelType())))
        return false;
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;

    IFFFile f;
    IFFImageHeader header;
    if (!openWithHeader(file, f, header))
        return false;
    const int channels = channelCount(header);
    if (header.width == 0 || header.height == 0 || channels == 0)
        return false;
    if (header.width > uint32_t(Raster::MAX_SIDE) || header.height > uint32_t(Raster::MAX_SIDE))
        return false;

    ReadRegion region;
    const FileRegion clipped =
        FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, int64_t(header.width) - 1, 0, int64_t(header.height) - 1);
    region.xmin = clipped.xmin;
    region.xmax = clipped.xmax;
    region.ymin = clipped.ymin;
    region.ymax = clipped.ymax;
    region.x0 = x0;
    region.y0 = y0;
    if (clipped.empty())
        return true;

    IFFChunkHeader chunk;
    while (!f.atEnd() && readChunkHeader(f, chunk)) {
        if (!tagIs(chunk.tag, "TBMP")) {
            if (!f.seek(chunk.end))
                break;
            continue;
        }
        int handled = 0;
        IFFChunkHeader tile;
        while (handled < header.tiles && !f.atEnd() && f.tell() < chunk.end && readChunkHeader(f, tile)) {
            if (!tagIs(tile.tag, "RGBA")) {
                if (!f.seek(tile.end))
                    break;
                continue;
            }
            ++handled;
            if (readTile(f, tile, header, channels, region, raster) == TileResult::Stop)
                break;
        }
        break;
    }
    return true;
}

bool initialiseIFFRasterFileIO()
{
    return RasterFileIOManager::instance()->registerFormat(IFFRasterFileIO());
}
