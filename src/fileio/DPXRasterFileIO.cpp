#include "fileio/DPXRasterFileIO.h"

#include "fileio/ByteOrder.h"
#include "fileio/DPXMetadata.h"
#include "fileio/DPXPixelCodec.h"
#include "fileio/FileRegion.h"
#include "fileio/OSPath.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterTypeCheck.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/FileLocations.h"
#include "utils/KvAssert.h"
#include "utils/SequenceFileName.h"
#include "utils/SharedFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

std::atomic<bool> directIOFlag{true};

// Rows are read and written in blocks of about this many bytes.
constexpr uint64_t CHUNK_BYTES = uint64_t(16) << 20;

bool readHeader(const std::string& path, uint8_t* raw, DPXFileHeader& header)
{
    SharedFile in;
    if (!in.open(path, SharedFile::READ_ONLY))
        return false;
    if (in.readAt(raw, DPXFileHeader::SIZE, 0) != int64_t(DPXFileHeader::SIZE) || !DPXFileHeader::isMagic(raw))
        return false;
    std::memcpy(&header, raw, DPXFileHeader::SIZE);
    return header.reorder(DPXFileHeader::MAGIC);
}

// Whether the picture size is one a raster can hold.
bool sizeWithinCaps(uint64_t width, uint64_t height)
{
    return width >= 1 && height >= 1 && width <= uint64_t(Raster::MAX_SIDE) && height <= uint64_t(Raster::MAX_SIDE) &&
           width * height <= Raster::MAX_PIXELS;
}

bool isFloatType(int pixelType)
{
    return pixelType == Pix::RGBF_ || pixelType == Pix::RGBAF_ || pixelType == Pix::AF_;
}

using ByteOrder::load32;
using ByteOrder::store32;

inline uint32_t to8(uint32_t v, int b)
{
    return v >> (b - 8);
}

inline uint32_t to10(uint32_t v, int b)
{
    return b >= 10 ? v >> (b - 10) : (v << 2 | v >> 6);
}

inline uint16_t to16(uint32_t v, int b)
{
    return uint16_t(v << (16 - b) | v >> (2 * b - 16));
}

// Stores one decoded row (RGBA quadruples at bit size b) into the raster.
void storeRow(Raster& raster, int x0, int y, const uint16_t* rgba, int count, int b)
{
    uint8_t* out = raster.pixelAddress(x0, y);
    switch (raster.pixelType()) {
    case Pix::RGB8_:
        for (int i = 0; i < count; ++i, rgba += 4, out += 4) {
            out[0] = uint8_t(to8(rgba[0], b));
            out[1] = uint8_t(to8(rgba[1], b));
            out[2] = uint8_t(to8(rgba[2], b));
            out[3] = 0;
        }
        break;
    case Pix::RGBA8_:
        for (int i = 0; i < count; ++i, rgba += 4, out += 4)
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t(to8(rgba[c], b));
        break;
    case Pix::A8_:
        for (int i = 0; i < count; ++i, rgba += 4)
            *out++ = uint8_t(to8(rgba[3], b));
        break;
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_: {
        const int channels = Pix::numChannels(raster.pixelType());
        const int first = channels == 1 ? 3 : 0;
        for (int i = 0; i < count; ++i, rgba += 4) {
            for (int c = 0; c < channels; ++c) {
                const uint16_t v = to16(rgba[first + c], b);
                std::memcpy(out, &v, 2);
                out += 2;
            }
        }
        break;
    }
    case Pix::RGB10_:
    case Pix::RGBA10_: {
        const bool alpha = raster.pixelType() == Pix::RGBA10_;
        for (int i = 0; i < count; ++i, rgba += 4, out += 4) {
            uint32_t word = to10(rgba[0], b) << 22 | to10(rgba[1], b) << 12 | to10(rgba[2], b) << 2;
            if (alpha)
                word |= to10(rgba[3], b) >> 8;
            std::memcpy(out, &word, 4);
        }
        break;
    }
    default:
        break;
    }
}

// One pixel of a raster as four 16-bit values.
void pixelTo16(const Raster& raster, const uint8_t* p, uint16_t v[4])
{
    auto rd16 = [](const uint8_t* q) {
        uint16_t x;
        std::memcpy(&x, q, 2);
        return x;
    };
    auto expand10 = [](uint32_t x) { return uint16_t(x << 6 | x >> 4); };
    auto fromFloat = [](const uint8_t* q) {
        float f;
        std::memcpy(&f, q, 4);
        if (!(f > 0.0f))
            return uint16_t(0);
        if (f >= 1.0f)
            return uint16_t(65535);
        return uint16_t(std::floor(double(f) * 65535.0 + 0.5));
    };
    switch (raster.pixelType()) {
    case Pix::RGB8_:
        v[0] = uint16_t(p[0] * 257);
        v[1] = uint16_t(p[1] * 257);
        v[2] = uint16_t(p[2] * 257);
        v[3] = 65535;
        break;
    case Pix::RGBA8_:
        for (int c = 0; c < 4; ++c)
            v[c] = uint16_t(p[c] * 257);
        break;
    case Pix::A8_:
        v[0] = v[1] = v[2] = 0;
        v[3] = uint16_t(p[0] * 257);
        break;
    case Pix::RGB16_:
        v[0] = rd16(p);
        v[1] = rd16(p + 2);
        v[2] = rd16(p + 4);
        v[3] = 65535;
        break;
    case Pix::RGBA16_:
        for (int c = 0; c < 4; ++c)
            v[c] = rd16(p + 2 * c);
        break;
    case Pix::A16_:
        v[0] = v[1] = v[2] = 0;
        v[3] = rd16(p);
        break;
    case Pix::RGB10_:
    case Pix::RGBA10_: {
        uint32_t w;
        std::memcpy(&w, p, 4);
        v[0] = expand10((w >> 22) & 0x3FF);
        v[1] = expand10((w >> 12) & 0x3FF);
        v[2] = expand10((w >> 2) & 0x3FF);
        v[3] = raster.pixelType() == Pix::RGBA10_ ? expand10((w & 3) * 341) : uint16_t(65535);
        break;
    }
    case Pix::RGBF_:
    case Pix::RGBAF_:
        v[0] = fromFloat(p);
        v[1] = fromFloat(p + 4);
        v[2] = fromFloat(p + 8);
        v[3] = raster.pixelType() == Pix::RGBAF_ ? fromFloat(p + 12) : uint16_t(65535);
        break;
    case Pix::AF_:
        v[0] = v[1] = v[2] = 0;
        v[3] = fromFloat(p);
        break;
    default:
        v[0] = v[1] = v[2] = v[3] = 0;
        break;
    }
}

uint16_t quantise(uint16_t v, int b)
{
    switch (b) {
    case 8:
        return uint16_t(v >> 8);
    case 10:
        return uint16_t(v >> 6);
    case 12:
        return uint16_t(v >> 4);
    default:
        return v;
    }
}

// Whether a template of the written size can be used as it stands: its
// layout is one the writer produces and its data cannot land inside the
// header or overlap between the elements.
bool usableUnchanged(const DPXFileHeader& h, uint64_t width, uint64_t height, bool alphaElement)
{
    const int n = DPXRasterFileIO::componentsOf(h.element[0].descriptor);
    if (n == 0 || (h.orientation != 0 && h.orientation != 2))
        return false;
    if (h.numElements != 1 && !(alphaElement && DPXMetadata::hasAlphaElement(h)))
        return false;
    const DPXPixelCodec codec(h.isBigEndian(), h.element[0].bitSize, h.element[0].packing, n);
    const uint64_t colourStart = h.element[0].dataOffset;
    const uint64_t colourEnd = colourStart + codec.rowBytes(width) * height;
    if (h.element[0].dataOffset == DPXFileHeader::UNDEFINED32 || colourStart < DPXFileHeader::SIZE)
        return false;
    if (h.element[0].encoding != 0)
        return false;
    uint64_t fileEnd = colourEnd;
    uint64_t alphaBytes = 0;
    if (alphaElement) {
        alphaBytes = (width + 7) / 8 * height;
        const uint64_t alphaStart = h.element[1].dataOffset;
        const uint64_t alphaEnd = alphaStart + alphaBytes;
        if (h.element[1].dataOffset == DPXFileHeader::UNDEFINED32 || alphaStart < DPXFileHeader::SIZE)
            return false;
        if (alphaStart < colourEnd && colourStart < alphaEnd)
            return false;
        fileEnd = std::max(fileEnd, alphaEnd);
    }
    // Readers take the image data offset as the start of the data too.
    return uint64_t(h.imageOffset) + (colourEnd - colourStart) + alphaBytes <= fileEnd;
}

} // namespace

DPXRasterFileIO::DPXRasterFileIO()
    : RasterFileIO(0)
{
}

void DPXRasterFileIO::setDirectIO(bool on)
{
    directIOFlag.store(on);
}

bool DPXRasterFileIO::directIO()
{
    return directIOFlag.load();
}

int DPXRasterFileIO::componentsOf(int descriptor)
{
    switch (descriptor) {
    case 4:
    case 6:
        return 1;
    case 50:
    case 53:
        return 3;
    case 51:
    case 52:
        return 4;
    default:
        return 0;
    }
}

bool DPXRasterFileIO::canReadPixelType(int pixelType) const
{
    switch (pixelType) {
    case Pix::ANY_:
    case Pix::RGB8_:
    case Pix::RGBA8_:
    case Pix::A8_:
    case Pix::ANY8_:
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_:
    case Pix::ANY16_:
    case Pix::RGB10_:
    case Pix::RGBA10_:
    case Pix::ANY10_:
        return true;
    default:
        return false;
    }
}

bool DPXRasterFileIO::canWritePixelType(int pixelType) const
{
    return canReadPixelType(pixelType);
}

bool DPXRasterFileIO::supportsBitDepth(int bits) const
{
    return bits == 8 || bits == 10 || bits == 12 || bits == 16;
}

bool DPXRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    if (header && headerBytes > 3)
        return DPXFileHeader::isMagic(header);
    SharedFile in;
    if (!in.open(osPath(file), SharedFile::READ_ONLY))
        return false;
    uint8_t bytes[768];
    if (in.readAt(bytes, sizeof bytes, 0) != int64_t(sizeof bytes))
        return false;
    return DPXFileHeader::isMagic(bytes);
}

uint64_t DPXRasterFileIO::maxPixelsPerByte() const
{
    // Pixels are stored uncompressed, at least a byte each.
    return 8;
}

bool DPXRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                               int& x1, int& y0, int& y1)
{
    uint8_t raw[DPXFileHeader::SIZE];
    DPXFileHeader h;
    if (!readHeader(osPath(file), raw, h))
        return false;

    const DPXImageElement& e0 = h.element[0];
    const int bits = e0.bitSize;
    bitDepth = bits;
    x0 = 0;
    y0 = 0;
    // Sizes no raster can hold are refused rather than wrapped into negative
    // window bounds.
    if (!sizeWithinCaps(h.pixelsPerLine, h.linesPerElement)) {
        x1 = -1;
        y1 = -1;
        channels = CHANNELS_UNSUPPORTED;
        pixelType = Pix::INVALID_;
        return false;
    }
    x1 = int(h.pixelsPerLine - 1);
    y1 = int(h.linesPerElement - 1);

    auto typeFor = [bits](int c) {
        if (bits == 8)
            return Pix::typeFromChannels(c, 8);
        if (bits == 10)
            return c == 1 ? int(Pix::A16_) : Pix::typeFromChannels(c, 10);
        if (bits == 12 || bits == 16)
            return Pix::typeFromChannels(c, 16);
        if (bits == 32 || bits == 64)
            return Pix::typeFromChannels(c, 32);
        return int(Pix::INVALID_);
    };
    switch (e0.descriptor) {
    case 4:
        channels = CHANNELS_SINGLE;
        pixelType = typeFor(1);
        break;
    case 6:
    case 50:
    case 53:
        channels = CHANNELS_RGB;
        pixelType = typeFor(3);
        break;
    case 51:
    case 52:
        channels = CHANNELS_RGBA;
        pixelType = typeFor(4);
        break;
    default:
        channels = CHANNELS_UNSUPPORTED;
        pixelType = Pix::INVALID_;
        break;
    }
    if (h.numElements == 2 && channels == CHANNELS_RGB && h.element[1].descriptor == 4 && h.element[1].bitSize == 1) {
        channels = CHANNELS_RGBA;
        if (pixelType != Pix::INVALID_)
            pixelType = Pix::typeFromChannels(4, Pix::bitsPerChannel(pixelType));
    }
    if (e0.encoding == 1 || (e0.packing == 0 && bits != 8 && bits != 16)) {
        channels = CHANNELS_UNSUPPORTED;
        pixelType = Pix::INVALID_;
    }
    return pixelType != Pix::INVALID_;
}

bool DPXRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                 int fileX, int fileY)
{
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    const std::string path = osPath(file);
    SharedFile in;
    if (!in.open(path, SharedFile::READ_ONLY) && !(directIO() && in.open(path, SharedFile::READ_ONLY)))
        return false;
    struct stat status;
    if (in.fstat(status) != 0)
        return false;
    const uint64_t fileSize = uint64_t(status.st_size);
    if (fileSize < DPXFileHeader::SIZE + 1)
        return false;

    uint8_t raw[DPXFileHeader::SIZE];
    if (in.readAt(raw, DPXFileHeader::SIZE, 0) != int64_t(DPXFileHeader::SIZE) || !DPXFileHeader::isMagic(raw))
        return false;
    const bool bigEndian = raw[0] == 'S';
    DPXFileHeader h;
    std::memcpy(&h, raw, DPXFileHeader::SIZE);
    if (!h.reorder(DPXFileHeader::MAGIC))
        return false;

    const uint64_t width = h.pixelsPerLine;
    const uint64_t height = h.linesPerElement;
    if (!sizeWithinCaps(width, height))
        return false;

    // The region in file coordinates, clipped to the picture.
    const auto [rxmin, rxmax, rymin, rymax] =
        FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, int64_t(width) - 1, 0, int64_t(height) - 1);
    if (rxmin > rxmax || rymin > rymax)
        return true;

    if (!acceptRasterType(!isFloatType(raster.pixelType())))
        return false;

    const DPXImageElement& e0 = h.element[0];
    const int n = componentsOf(e0.descriptor);
    const int b = e0.bitSize;
    const DPXPixelCodec codec(bigEndian, b, e0.packing, n);
    if (!codec.isValid())
        return false;

    bool useAlpha = false;
    if (h.numElements == 2 && n == 3 && h.element[1].dataOffset != DPXFileHeader::UNDEFINED32) {
        const int bitDepthA = h.element[1].bitSize;
        KV_ASSERT(bitDepthA == 1);
        // An element 1 of another depth is no alpha this reader knows.
        useAlpha = bitDepthA == 1;
    }
    if (e0.encoding == 1)
        return false;

    const uint64_t rowBytes = codec.rowBytes(width);
    const uint64_t alphaRowBytes = useAlpha ? (width + 7) / 8 : 0;
    const uint64_t colourOffset = e0.dataOffset;
    const uint64_t alphaOffset = useAlpha ? uint64_t(h.element[1].dataOffset) : 0;
    if ((rowBytes + alphaRowBytes) * height + h.imageOffset > fileSize)
        return false;
    if (colourOffset + rowBytes * height > fileSize)
        return false;
    if (useAlpha && alphaOffset + alphaRowBytes * height > fileSize)
        return false;

    int rowStep;
    uint64_t firstFileRow;
    int firstRasterRow;
    if (h.orientation == 0) {
        // Top row first: the region's top row comes first in the file.
        firstFileRow = uint64_t(int64_t(height) - 1 - rymax);
        firstRasterRow = int(y0 + (rymax - rymin));
        rowStep = -1;
    } else if (h.orientation == 2) {
        firstFileRow = uint64_t(rymin);
        firstRasterRow = y0;
        rowStep = 1;
    } else {
        KV_ASSERT(false);
        return false;
    }

    const uint64_t rows = uint64_t(rymax - rymin + 1);
    const int count = int(rxmax - rxmin + 1);
    const uint64_t chunkRows =
        std::max<uint64_t>(1, std::min<uint64_t>(rows, CHUNK_BYTES / std::max<uint64_t>(1, rowBytes + alphaRowBytes)));
    std::unique_ptr<uint8_t[]> colour(new uint8_t[size_t(chunkRows * rowBytes + 8)]);
    std::unique_ptr<uint8_t[]> alpha(useAlpha ? new uint8_t[size_t(chunkRows * alphaRowBytes + 8)] : nullptr);
    std::vector<uint16_t> samples(size_t(count) * size_t(n > 0 ? n : 1));
    std::vector<uint16_t> rgba(size_t(count) * 4);
    const uint32_t full = (uint32_t(1) << b) - 1;
    const int rasterType = raster.pixelType();
    // 10-bit RGB words hold exactly one pixel, which a 10-bit raster stores as
    // the same word.
    const bool direct10 = b == 10 && n == 3 && (rasterType == Pix::RGB10_ || rasterType == Pix::RGBA10_);

    for (uint64_t done = 0; done < rows; done += chunkRows) {
        const uint64_t chunk = std::min(chunkRows, rows - done);
        const uint64_t fileRow = firstFileRow + done;
        if (in.readAt(colour.get(), int64_t(chunk * rowBytes), int64_t(colourOffset + fileRow * rowBytes)) !=
            int64_t(chunk * rowBytes))
            return false;
        if (useAlpha && in.readAt(alpha.get(), int64_t(chunk * alphaRowBytes),
                                  int64_t(alphaOffset + fileRow * alphaRowBytes)) != int64_t(chunk * alphaRowBytes))
            return false;
        for (uint64_t r = 0; r < chunk; ++r) {
            const uint8_t* row = colour.get() + r * rowBytes;
            const uint8_t* alphaRow = useAlpha ? alpha.get() + r * alphaRowBytes : nullptr;
            const int y = firstRasterRow + rowStep * int(done + r);
            if (direct10) {
                uint8_t* out = raster.pixelAddress(x0, y);
                const bool rgba10 = rasterType == Pix::RGBA10_;
                for (int i = 0; i < count; ++i, out += 4) {
                    const uint64_t x = uint64_t(rxmin) + uint64_t(i);
                    uint32_t w = load32(row + x * 4, bigEndian);
                    w = e0.packing == 1 ? (w & ~uint32_t(3)) : ((w << 2) & ~uint32_t(3));
                    if (rgba10) {
                        if (!alphaRow || ((alphaRow[x >> 3] >> (x & 7)) & 1))
                            w |= 3;
                    }
                    std::memcpy(out, &w, 4);
                }
                continue;
            }
            if (n > 0)
                codec.unpack(row, rowBytes, uint64_t(rxmin) * uint64_t(n), uint64_t(count) * uint64_t(n),
                             samples.data());
            for (int i = 0; i < count; ++i) {
                uint16_t* px = &rgba[size_t(i) * 4];
                const uint16_t* s = &samples[size_t(i) * size_t(n > 0 ? n : 1)];
                switch (n) {
                case 1:
                    if (e0.descriptor == 4) {
                        px[0] = px[1] = px[2] = 0;
                        px[3] = s[0];
                    } else {
                        px[0] = px[1] = px[2] = s[0];
                        px[3] = uint16_t(full);
                    }
                    break;
                case 3:
                    px[0] = s[0];
                    px[1] = s[1];
                    px[2] = s[2];
                    px[3] = uint16_t(full);
                    break;
                case 4:
                    px[0] = s[0];
                    px[1] = s[1];
                    px[2] = s[2];
                    px[3] = s[3];
                    break;
                default:
                    px[0] = px[1] = px[2] = 0;
                    px[3] = uint16_t(full);
                    break;
                }
                if (alphaRow) {
                    const uint64_t x = uint64_t(rxmin) + uint64_t(i);
                    px[3] = ((alphaRow[x >> 3] >> (x & 7)) & 1) ? uint16_t(full) : uint16_t(0);
                }
            }
            storeRow(raster, x0, y, rgba.data(), count, b);
        }
    }
    return true;
}

bool DPXRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                  const MetadataMap& metadata)
{
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    const int rasterType = raster.pixelType();
    int n = Pix::numChannels(rasterType);
    const int rasterBits = Pix::bitsPerChannel(rasterType);
    const uint64_t width = uint64_t(int64_t(x1) - x0 + 1);
    const uint64_t height = uint64_t(int64_t(y1) - y0 + 1);

    char timeText[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (gmtime_r(&now, &utc))
        std::strftime(timeText, sizeof timeText, "%Y:%m:%d:%H:%M:%S%Z", &utc);

    DPXFileHeader h;
    h.clear();
    bool unchanged = false;
    bool alphaElement = false;
    bool fileBigEndian = true;
    const auto templateText = metadata.find("fileHeader");
    if (templateText != metadata.end() && !templateText->second.empty()) {
        uint8_t raw[DPXFileHeader::SIZE];
        std::memcpy(raw, &h, DPXFileHeader::SIZE);
        DPXMetadata::fromHex(templateText->second, raw);
        // A template that is no DPX header cannot tell its byte order: it is
        // not used at all.
        if (DPXFileHeader::isMagic(raw)) {
            const bool templateBigEndian = DPXFileHeader::isBigEndianMagic(raw);
            DPXFileHeader t;
            std::memcpy(&t, raw, DPXFileHeader::SIZE);
            // Every field is read in the machine's order, whatever the
            // template's, so the fields it keeps are never left swapped.
            if (t.reorder(DPXFileHeader::MAGIC)) {
                h = t;
                if (h.numElements == 2) {
                    alphaElement = true;
                    n = 3;
                }
                if (h.pixelsPerLine == width && h.linesPerElement == height &&
                    usableUnchanged(t, width, height, alphaElement) &&
                    (!isFloatType(rasterType) || h.element[0].bitSize != 32)) {
                    unchanged = true;
                    fileBigEndian = templateBigEndian;
                }
            }
        }
    }

    if (!unchanged) {
        h.imageOffset = 2048;
        std::memcpy(h.version, "V2.0\0\0\0\0", 8);
        h.dittoKey = 0;
        h.genericSize = 1664;
        h.industrySize = 384;
        h.userSize = 0;
        h.orientation = 0;
        h.numElements = 1;
        h.pixelsPerLine = uint32_t(width);
        h.linesPerElement = uint32_t(height);
        DPXImageElement& e = h.element[0];
        e.dataSign = 0;
        e.refLowData = 0;
        e.refLowQuantity = 0.0f;
        e.refHighData = 1023;
        e.refHighQuantity = 2.048f;
        e.descriptor = n == 1 ? 4 : n == 3 ? 50 : 51;
        e.transfer = 0;
        e.colorimetric = 0;
        e.bitSize = uint8_t(rasterBits);
        e.packing = 1;
        e.encoding = 0;
        e.eolPadding = 0;
        e.eoiPadding = 0;
        std::memset(e.description, 0, sizeof e.description);
        std::memcpy(e.description, "Image", 5);
        h.pixelAspect[0] = 65536;
        h.pixelAspect[1] = 65536;
        // A template with the alpha element asks for it again.
        if (alphaElement)
            DPXMetadata::addAlphaElement(h);
    }

    const std::string fileName = file.getPath(SFN_BASE_NAME | SFN_SEPARATOR | SFN_FRAME | SFN_EXTENSION);
    const std::string sourceName = file.getPath(SFN_BASE_NAME | SFN_SEPARATOR | SFN_FRAME);
    auto setText = [](char* field, size_t length, const std::string& value) {
        std::memset(field, 0, length);
        std::memcpy(field, value.data(), std::min(length, value.size()));
    };
    setText(h.fileName, sizeof h.fileName, fileName);
    setText(h.creationTime, sizeof h.creationTime, timeText);
    setText(h.creator, sizeof h.creator, FileLocations::appTitle());
    setText(h.sourceFileName, sizeof h.sourceFileName, sourceName);
    setText(h.sourceTime, sizeof h.sourceTime, timeText);

    if (!unchanged)
        DPXMetadata::apply(metadata, h, alphaElement);

    const DPXImageElement& e0 = h.element[0];
    const int b = e0.bitSize;
    if (b != 8 && b != 10 && b != 12 && b != 16)
        return false;
    if ((b == 10 || b == 12) && e0.packing == 0)
        return false;
    n = componentsOf(e0.descriptor);
    if (n == 0)
        return false;
    if (h.orientation != 0 && h.orientation != 2) {
        KV_ASSERT(false);
        return false;
    }
    const DPXPixelCodec codec(fileBigEndian, b, e0.packing, n);
    const uint64_t rowBytes = codec.rowBytes(width);
    const uint64_t alphaRowBytes = (width + 7) / 8;

    uint64_t colourOffset;
    uint64_t alphaOffset = 0;
    if (!unchanged) {
        colourOffset = h.imageOffset;
        const uint64_t end = colourOffset + rowBytes * height;
        uint64_t total = end;
        if (alphaElement) {
            alphaOffset = end;
            total = end + alphaRowBytes * height;
            if (alphaOffset > DPXFileHeader::UNDEFINED32 - 1)
                return false;
            h.element[1].dataOffset = uint32_t(alphaOffset);
        }
        // The header counts in 32 bits: a larger file cannot be described.
        if (total > DPXFileHeader::UNDEFINED32 - 1)
            return false;
        h.element[0].dataOffset = uint32_t(colourOffset);
        h.fileSize = uint32_t(total);
    } else {
        colourOffset = e0.dataOffset;
        if (alphaElement)
            alphaOffset = h.element[1].dataOffset;
    }
    const int orientation = h.orientation;

    DPXFileHeader out = h;
    if (!out.reorder(DPXFileHeader::magicFor(fileBigEndian)))
        return false;

    SafeFileReplace save(osPath(file));
    const int fd = save.descriptor();
    if (fd < 0)
        return false;
    // Positioned writes into this save's own temporary, never a handle that
    // another writer of the same name holds.
    const auto writeAt = [fd](const void* data, int64_t count, int64_t offset) -> int64_t {
        const auto* bytes = static_cast<const char*>(data);
        int64_t done = 0;
        while (done < count) {
            const ssize_t n = ::pwrite(fd, bytes + done, size_t(count - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
            done += n;
        }
        return done;
    };
    if (writeAt(&out, DPXFileHeader::SIZE, 0) != int64_t(DPXFileHeader::SIZE))
        return false;

    const uint64_t chunkRows = std::max<uint64_t>(1, std::min<uint64_t>(height, CHUNK_BYTES / rowBytes));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(chunkRows * rowBytes + 8)]);
    std::vector<uint16_t> samples(size_t(width) * size_t(n));
    const int descriptor = e0.descriptor;
    const bool direct10 = b == 10 && n == 3 && e0.packing == 1 &&
                          (rasterType == Pix::RGB10_ || rasterType == Pix::RGBA10_);
    auto rasterRow = [&](uint64_t i) { return orientation == 0 ? int(y1 - int64_t(i)) : int(y0 + int64_t(i)); };

    for (uint64_t done = 0; done < height; done += chunkRows) {
        const uint64_t chunk = std::min(chunkRows, height - done);
        std::memset(buffer.get(), 0, size_t(chunk * rowBytes));
        for (uint64_t r = 0; r < chunk; ++r) {
            uint8_t* row = buffer.get() + r * rowBytes;
            const uint8_t* p = raster.pixelAddress(x0, rasterRow(done + r));
            if (direct10) {
                for (uint64_t x = 0; x < width; ++x, p += 4) {
                    uint32_t w;
                    std::memcpy(&w, p, 4);
                    store32(row + x * 4, w & ~uint32_t(3), fileBigEndian);
                }
                continue;
            }
            const int pixelBytes = raster.pixelSize();
            uint16_t* s = samples.data();
            for (uint64_t x = 0; x < width; ++x, p += pixelBytes) {
                uint16_t v[4];
                pixelTo16(raster, p, v);
                if (n == 1) {
                    *s++ = quantise(descriptor == 4 ? v[3] : v[1], b);
                } else {
                    *s++ = quantise(v[0], b);
                    *s++ = quantise(v[1], b);
                    *s++ = quantise(v[2], b);
                    if (n == 4)
                        *s++ = quantise(v[3], b);
                }
            }
            codec.pack(samples.data(), width * uint64_t(n), row, rowBytes);
        }
        if (writeAt(buffer.get(), int64_t(chunk * rowBytes), int64_t(colourOffset + done * rowBytes)) !=
            int64_t(chunk * rowBytes))
            return false;
    }

    if (alphaElement) {
        // The alpha rows go where element 1 says they are.
        std::vector<uint8_t> alpha(size_t(alphaRowBytes * height), 0);
        const bool hasAlpha = Pix::hasAlpha(rasterType);
        if (!hasAlpha)
            KV_ASSERT(false);
        for (uint64_t i = 0; i < height; ++i) {
            uint8_t* row = alpha.data() + i * alphaRowBytes;
            const uint8_t* p = raster.pixelAddress(x0, rasterRow(i));
            for (uint64_t x = 0; x < width; ++x, p += raster.pixelSize()) {
                uint16_t v[4];
                pixelTo16(raster, p, v);
                if (!hasAlpha || (v[3] & 0x8000))
                    row[x >> 3] = uint8_t(row[x >> 3] | (1u << (x & 7)));
            }
        }
        if (writeAt(alpha.data(), int64_t(alpha.size()), int64_t(alphaOffset)) != int64_t(alpha.size()))
            return false;
    }
    return save.commit();
}

bool DPXRasterFileIO::hasMetadata(const std::string& key) const
{
    return RasterFileIO::hasMetadata(key) || DPXMetadata::isKey(key);
}

MetadataMap DPXRasterFileIO::getMetadataKeys() const
{
    MetadataMap keys = RasterFileIO::getMetadataKeys();
    int count = 0;
    const char* const* list = DPXMetadata::keys(count);
    for (int i = 0; i < count; ++i)
        keys[list[i]] = std::string();
    return keys;
}

int DPXRasterFileIO::getMetadata(const SequenceFileName& file, MetadataMap& metadata)
{
    const int count = RasterFileIO::getMetadata(file, metadata);
    uint8_t raw[DPXFileHeader::SIZE];
    DPXFileHeader h;
    if (!readHeader(osPath(file), raw, h))
        return count;
    return count + DPXMetadata::read(h, raw, metadata);
}

bool initialiseDPXRasterFileIO()
{
    DPXRasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
