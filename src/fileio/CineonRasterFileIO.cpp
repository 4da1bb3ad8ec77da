#include "fileio/CineonRasterFileIO.h"

#include "fileio/FileRegion.h"
#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/EdgeCode.h"
#include "utils/SequenceFileName.h"
#include "utils/SharedFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

namespace {

uint32_t be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t le32(const uint8_t* p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

void putBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void putText(uint8_t* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

bool readableType(int pixelType)
{
    switch (pixelType) {
    case Pix::RGB8_:
    case Pix::RGBA8_:
    case Pix::A8_:
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_:
    case Pix::RGB10_:
    case Pix::RGBA10_:
    case Pix::ANY8_:
    case Pix::ANY16_:
    case Pix::ANY10_:
        return true;
    default:
        return false;
    }
}

bool decodableDepth(int bits)
{
    return bits == 8 || bits == 10 || bits == 12 || bits == 16;
}

// Unpacks one pixel of n samples of bits each, packed from the most
// significant bit of its first byte, into s[0..3] as red, green, blue,
// alpha. Three channels give full alpha; one channel is grey in all four.
void unpackPixel(const uint8_t* p, int n, int bits, uint16_t s[4])
{
    uint16_t v[4] = {0, 0, 0, 0};
    if (n == 3 && bits == 10) {
        const uint32_t w = be32(p);
        v[0] = uint16_t(w >> 22);
        v[1] = uint16_t((w >> 12) & 1023);
        v[2] = uint16_t((w >> 2) & 1023);
    } else if (bits == 8) {
        for (int c = 0; c < n; ++c)
            v[c] = p[c];
    } else if (bits == 16) {
        for (int c = 0; c < n; ++c)
            v[c] = uint16_t((p[2 * c] << 8) | p[2 * c + 1]);
    } else {
        unsigned bit = 0;
        for (int c = 0; c < n; ++c) {
            uint32_t value = 0;
            for (int b = 0; b < bits; ++b, ++bit)
                value = (value << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1u);
            v[c] = uint16_t(value);
        }
    }
    if (n == 1) {
        s[0] = s[1] = s[2] = s[3] = v[0];
    } else {
        s[0] = v[0];
        s[1] = v[1];
        s[2] = v[2];
        s[3] = n == 4 ? v[3] : uint16_t((1u << bits) - 1);
    }
}

// Stores samples of S bits into one raster pixel.
void storePixel(int type, const uint16_t s[4], int S, uint8_t* out)
{
    auto to8 = [S](uint16_t v) { return uint8_t(v >> (S - 8)); };
    auto to16 = [S](uint16_t v) { return uint16_t((uint32_t(v) << (16 - S)) + (uint32_t(v) >> (2 * S - 16))); };
    auto to10 = [S](uint16_t v) {
        return S < 10 ? (uint32_t(v) << (10 - S)) + (uint32_t(v) >> (2 * S - 10)) : uint32_t(v) >> (S - 10);
    };
    switch (type) {
    case Pix::RGB8_:
        out[0] = to8(s[0]);
        out[1] = to8(s[1]);
        out[2] = to8(s[2]);
        break;
    case Pix::RGBA8_:
        out[0] = to8(s[0]);
        out[1] = to8(s[1]);
        out[2] = to8(s[2]);
        out[3] = to8(s[3]);
        break;
    case Pix::A8_:
        out[0] = to8(s[3]);
        break;
    case Pix::RGB16_: {
        auto* p = reinterpret_cast<PixelRGB16*>(out);
        p->r = to16(s[0]);
        p->g = to16(s[1]);
        p->b = to16(s[2]);
        break;
    }
    case Pix::RGBA16_: {
        auto* p = reinterpret_cast<PixelRGBA16*>(out);
        p->r = to16(s[0]);
        p->g = to16(s[1]);
        p->b = to16(s[2]);
        p->a = to16(s[3]);
        break;
    }
    case Pix::A16_:
        reinterpret_cast<PixelA16*>(out)->a = to16(s[3]);
        break;
    case Pix::RGB10_:
        reinterpret_cast<PixelRGB10*>(out)->word = (to10(s[0]) << 22) | (to10(s[1]) << 12) | (to10(s[2]) << 2);
        break;
    case Pix::RGBA10_:
        reinterpret_cast<PixelRGBA10*>(out)->word =
            (to10(s[0]) << 22) | (to10(s[1]) << 12) | (to10(s[2]) << 2) | (to10(s[3]) >> 8);
        break;
    default:
        break;
    }
}

// Converts count stored pixels, step bytes apart, into consecutive raster
// pixels. Three 10-bit channels, the common case, go without per-pixel
// dispatch.
void convertRun(int type, const uint8_t* in, ptrdiff_t step, int n, int S, uint8_t* out, int count)
{
    if (n == 3 && S == 10) {
        switch (type) {
        case Pix::RGB10_:
        case Pix::RGBA10_: {
            const uint32_t low = type == Pix::RGBA10_ ? 3u : 0u;
            auto* p = reinterpret_cast<PixelRGB10*>(out);
            for (int i = 0; i < count; ++i, in += step)
                p[i].word = (be32(in) & ~3u) | low;
            return;
        }
        case Pix::RGB16_: {
            auto* p = reinterpret_cast<PixelRGB16*>(out);
            for (int i = 0; i < count; ++i, in += step) {
                const uint32_t w = be32(in);
                const uint32_t r = w >> 22, g = (w >> 12) & 1023, b = (w >> 2) & 1023;
                p[i].r = uint16_t((r << 6) + (r >> 4));
                p[i].g = uint16_t((g << 6) + (g >> 4));
                p[i].b = uint16_t((b << 6) + (b >> 4));
            }
            return;
        }
        case Pix::RGB8_:
        case Pix::RGBA8_:
            for (int i = 0; i < count; ++i, in += step, out += 4) {
                const uint32_t w = be32(in);
                out[0] = uint8_t(w >> 24);
                out[1] = uint8_t(w >> 14);
                out[2] = uint8_t(w >> 4);
                if (type == Pix::RGBA8_)
                    out[3] = 255;
            }
            return;
        default:
            break;
        }
    }
    const int pixelSize = Pix::bytesPerPixel(type);
    uint16_t s[4];
    for (int i = 0; i < count; ++i, in += step, out += pixelSize) {
        unpackPixel(in, n, S, s);
        storePixel(type, s, S, out);
    }
}

// Where image pixel (x, y) of a w x h picture lies in the file: the stored
// line and the pixel within it, for each of the eight orientations.
void locate(int orientation, int64_t x, int64_t y, int64_t w, int64_t h, int64_t& line, int64_t& pixel)
{
    switch (orientation) {
    case 0: line = h - 1 - y; pixel = x; break;          // left to right, top to bottom
    case 1: line = y; pixel = x; break;                  // left to right, bottom to top
    case 2: line = h - 1 - y; pixel = w - 1 - x; break;  // right to left, top to bottom
    case 3: line = y; pixel = w - 1 - x; break;          // right to left, bottom to top
    case 4: line = x; pixel = h - 1 - y; break;          // columns left to right, each top to bottom
    case 5: line = w - 1 - x; pixel = h - 1 - y; break;  // columns right to left, each top to bottom
    case 6: line = x; pixel = y; break;                  // columns left to right, each bottom to top
    default: line = w - 1 - x; pixel = y; break;         // columns right to left, each bottom to top
    }
}

} // namespace

bool CineonRasterFileIO::FileHeader::parse(const uint8_t* bytes, unsigned count)
{
    if (count < 204)
        return false;
    const uint32_t big = be32(bytes);
    bool bigEndian;
    if (big == MAGIC)
        bigEndian = true;
    else if (big == MAGIC_SWAPPED)
        bigEndian = false;
    else
        return false;
    auto u32 = [&](size_t offset) { return bigEndian ? be32(bytes + offset) : le32(bytes + offset); };
    magic = MAGIC;
    imageOffset = u32(4);
    orientation = bytes[192];
    numChannels = bytes[193];
    bitsPerPixel = bytes[196 + 2];
    pixelsPerLine = count >= 208 ? u32(196 + 4) : 0;
    linesPerImage = count >= 212 ? u32(196 + 8) : 0;
    return true;
}

CineonRasterFileIO::CineonRasterFileIO()
    : RasterFileIO(0)
{
}

RasterFileIO* CineonRasterFileIO::clone() const
{
    return new CineonRasterFileIO(*this);
}

bool CineonRasterFileIO::canReadPixelType(int pixelType) const
{
    return readableType(pixelType);
}

bool CineonRasterFileIO::canWritePixelType(int pixelType) const
{
    return readableType(pixelType) || pixelType == Pix::ANY_;
}

bool CineonRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header,
                                      unsigned headerBytes) const
{
    uint8_t bytes[4];
    if (header && headerBytes >= 4) {
        std::memcpy(bytes, header, 4);
    } else {
        SharedFile f;
        if (!f.open(osPath(file), SharedFile::READ_ONLY, 0666))
            return false;
        uint8_t first[192];
        const bool ok = f.read(first, 192) == 192;
        f.close();
        if (!ok)
            return false;
        std::memcpy(bytes, first, 4);
    }
    return FileHeader::isValidMagic(be32(bytes));
}

uint64_t CineonRasterFileIO::maxPixelsPerByte() const
{
    // Pixels are stored uncompressed, at least a byte each.
    return 8;
}

bool CineonRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth,
                                  int& x0, int& x1, int& y0, int& y1)
{
    SharedFile f;
    if (!f.open(osPath(file), SharedFile::READ_ONLY, 0666))
        return false;
    uint8_t bytes[HEADER_SIZE];
    const bool read = f.read(bytes, HEADER_SIZE) == HEADER_SIZE;
    f.close();
    FileHeader h;
    if (!read || !h.parse(bytes, HEADER_SIZE))
        return false;
    bitDepth = h.bitsPerPixel;
    x0 = 0;
    y0 = 0;
    x1 = int(std::min<uint32_t>(h.width(), uint32_t(INT32_MAX))) - 1;
    y1 = int(std::min<uint32_t>(h.height(), uint32_t(INT32_MAX))) - 1;
    // Float samples (32 and 64 bits) are not decoded by readRaster, so they
    // are not offered as a natural type either.
    const int bits = h.bitsPerPixel;
    const int depth = bits == 8 ? 8 : bits == 10 ? 10 : (bits == 12 || bits == 16) ? 16 : 0;
    // A picture without pixels, or larger than any raster, is no picture a
    // caller could read.
    const bool sized = pictureClaimPlausible(h.pixelsPerLine, h.linesPerImage, 0, 0);
    switch (sized ? h.numChannels : 0) {
    case 1:
        channels = CHANNELS_SINGLE;
        pixelType = depth == 0 ? int(Pix::INVALID_) : depth == 8 ? int(Pix::A8_) : int(Pix::A16_);
        break;
    case 3:
        channels = CHANNELS_RGB;
        pixelType = depth == 0 ? int(Pix::INVALID_) : Pix::typeFromChannels(3, depth);
        break;
    case 4:
        channels = CHANNELS_RGBA;
        pixelType = depth == 0 ? int(Pix::INVALID_) : Pix::typeFromChannels(4, depth);
        break;
    default:
        channels = CHANNELS_UNSUPPORTED;
        pixelType = Pix::INVALID_;
        break;
    }
    return pixelType != Pix::INVALID_;
}

bool CineonRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                    int fileX, int fileY)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !readableType(type) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;

    SharedFile f;
    if (!f.open(osPath(file), SharedFile::READ_ONLY, 0666))
        return false;
    struct Closer
    {
        SharedFile& f;
        ~Closer() { f.close(); }
    } closer{f};

    uint8_t bytes[HEADER_SIZE];
    FileHeader h;
    if (f.read(bytes, HEADER_SIZE) != HEADER_SIZE || !h.parse(bytes, HEADER_SIZE))
        return false;
    struct stat status;
    if (f.fstat(status) != 0)
        return false;
    const int64_t fileSize = int64_t(status.st_size);

    // Only layouts whose pixels can be found and decoded are read; the
    // others fail rather than leave the raster unread behind a success.
    const int n = h.numChannels;
    const int S = h.bitsPerPixel;
    if (h.orientation > 7 || (n != 1 && n != 3 && n != 4) || !decodableDepth(S))
        return false;
    const int64_t perLine = h.pixelsPerLine, lines = h.linesPerImage;
    if (perLine < 1 || lines < 1 || perLine > Raster::MAX_SIDE || lines > Raster::MAX_SIDE)
        return false;
    const int64_t w = h.width(), hgt = h.height();
    const int64_t bytesPerPixel = (int64_t(n) * S + 7) / 8;
    const int64_t lineLength = bytesPerPixel * perLine;
    if (int64_t(h.imageOffset) + lineLength * lines > fileSize)
        return false;

    const auto [xmin, xmax, ymin, ymax] = FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, w - 1, 0, hgt - 1);
    if (xmin > xmax || ymin > ymax)
        return true;

    // Only the stored lines that hold the region are read; the mapping is
    // monotonic, so two opposite corners bound them.
    int64_t lineA, lineB, pixelIgnored;
    locate(h.orientation, xmin, ymin, w, hgt, lineA, pixelIgnored);
    locate(h.orientation, xmax, ymax, w, hgt, lineB, pixelIgnored);
    const int64_t firstLine = std::min(lineA, lineB), lastLine = std::max(lineA, lineB);
    const int64_t span = (lastLine - firstLine + 1) * lineLength;
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(span)]);
    if (!data)
        return false;
    if (f.readAt(data.get(), span, int64_t(h.imageOffset) + firstLine * lineLength) != span)
        return false;

    const int pixelSize = raster.pixelSize();
    const int count = int(xmax - xmin + 1);
    uint16_t s[4];
    for (int64_t y = ymin; y <= ymax; ++y) {
        uint8_t* out = raster.pixelAddress(x0, int(y0 + y - ymin));
        if (h.orientation <= 3) {
            // Rows are stored lines: walk one line forwards or backwards.
            int64_t line, pixel;
            locate(h.orientation, xmin, y, w, hgt, line, pixel);
            const uint8_t* in = data.get() + (line - firstLine) * lineLength + pixel * bytesPerPixel;
            const ptrdiff_t step = (h.orientation & 2) ? -bytesPerPixel : bytesPerPixel;
            convertRun(type, in, step, n, S, out, count);
            continue;
        }
        for (int64_t x = xmin; x <= xmax; ++x, out += pixelSize) {
            int64_t line, pixel;
            locate(h.orientation, x, y, w, hgt, line, pixel);
            const uint8_t* in = data.get() + (line - firstLine) * lineLength + pixel * bytesPerPixel;
            unpackPixel(in, n, S, s);
            storePixel(type, s, S, out);
        }
    }
    return true;
}

bool CineonRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0,
                                     int y1, const MetadataMap& metadata)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !readableType(type) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    const int channels = Pix::numChannels(type);
    const int64_t bytesPerPixel = (channels * 10 + 7) / 8;
    const int64_t width = int64_t(x1) - x0 + 1, height = int64_t(y1) - y0 + 1;
    const int64_t lineLength = bytesPerPixel * width;

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char date[32] = {0}, clock[32] = {0};
    std::strftime(date, sizeof date, "%Y:%m:%d  ", &utc);
    std::strftime(clock, sizeof clock, "%H:%M:%S%Z", &utc);

    // The header as the section constructors leave it: undefined fields all
    // ones, reserved areas and the generic texts zero.
    uint8_t hdr[HEADER_SIZE];
    std::memset(hdr, 0xFF, sizeof hdr);
    std::memset(hdr + 24, 0, 192 - 24);
    std::memset(hdr + 652, 0, 28);
    std::memset(hdr + 692, 0, 20);
    std::memset(hdr + 984, 0, 40);
    std::memset(hdr + 1308, 0, 740);

    putBe32(hdr + 0, MAGIC);
    putBe32(hdr + 4, HEADER_SIZE);
    putBe32(hdr + 8, 1024);
    putBe32(hdr + 12, 1024);
    putBe32(hdr + 16, 0);
    putBe32(hdr + 20, uint32_t(HEADER_SIZE + lineLength * height));
    putText(hdr + 24, 8, "V4.5");
    putText(hdr + 32, 100, file.getPath(SFN_BASE_NAME | SFN_SEPARATOR | SFN_FRAME | SFN_EXTENSION));
    putText(hdr + 132, 12, date);
    putText(hdr + 144, 12, clock);

    hdr[192] = 0;
    hdr[193] = uint8_t(channels);
    for (int i = 0; i < channels; ++i) {
        uint8_t* c = hdr + 196 + 28 * i;
        c[0] = 0;
        c[1] = uint8_t(i + 1);
        c[2] = 10;
        putBe32(c + 4, uint32_t(width));
        putBe32(c + 8, uint32_t(height));
        putBe32(c + 12, 0);
        putBe32(c + 16, 0);
        putBe32(c + 20, 0x447FC000); // 1023.0
        putBe32(c + 24, 0x4003126F); // 2.048
    }
    hdr[680] = 0;
    hdr[681] = 5;
    hdr[682] = 0;
    hdr[683] = 0;
    putBe32(hdr + 684, 0);
    putBe32(hdr + 688, 0);
    putBe32(hdr + 712, 0);
    putBe32(hdr + 716, 0);
    putText(hdr + 720, 100, file.getPath(SFN_BASE_NAME | SFN_FRAME));
    putText(hdr + 820, 12, "yyyy:mm:dd");
    putText(hdr + 832, 12, "hh:mm:ssLTZ");

    const auto edge = metadata.find("edgecode");
    if (edge != metadata.end() && EdgeCode::isValidText(edge->second)) {
        const EdgeCode code(edge->second, 0, 0);
        hdr[1024] = uint8_t(code.filmManufacturer);
        hdr[1025] = uint8_t(code.filmType);
        hdr[1026] = uint8_t(code.perfOffset);
        putBe32(hdr + 1028, uint32_t(code.prefix));
        putBe32(hdr + 1032, uint32_t(int32_t(code.count)));
    }

    // A failed write leaves an existing file as it was.
    SafeFileReplace save(osPath(file));
    FILE* f = save.openStream();
    if (!f)
        return false;
    bool ok = std::fwrite(hdr, 1, sizeof hdr, f) == sizeof hdr;

    std::vector<uint8_t> line(static_cast<size_t>(lineLength));
    auto widen8 = [](uint32_t v) { return (v * 257) >> 6; };
    for (int row = y1; ok && row >= y0; --row) {
        const uint8_t* in = raster.pixelAddress(x0, row);
        uint8_t* out = line.data();
        for (int64_t i = 0; i < width; ++i) {
            uint32_t r = 0, g = 0, b = 0, a = 0;
            switch (type) {
            case Pix::RGB8_:
            case Pix::RGBA8_:
                r = widen8(in[0]);
                g = widen8(in[1]);
                b = widen8(in[2]);
                a = widen8(in[3]);
                in += 4;
                break;
            case Pix::A8_:
                out[0] = in[0];
                out[1] = in[0] & 0xC0;
                in += 1;
                break;
            case Pix::RGB16_: {
                const auto* p = reinterpret_cast<const PixelRGB16*>(in);
                r = p->r >> 6;
                g = p->g >> 6;
                b = p->b >> 6;
                in += sizeof(PixelRGB16);
                break;
            }
            case Pix::RGBA16_: {
                const auto* p = reinterpret_cast<const PixelRGBA16*>(in);
                r = p->r >> 6;
                g = p->g >> 6;
                b = p->b >> 6;
                a = p->a >> 6;
                in += sizeof(PixelRGBA16);
                break;
            }
            case Pix::A16_: {
                const uint16_t v = reinterpret_cast<const PixelA16*>(in)->a;
                out[0] = uint8_t(v >> 8);
                out[1] = uint8_t(v & 0xC0);
                in += sizeof(PixelA16);
                break;
            }
            case Pix::RGB10_:
            case Pix::RGBA10_: {
                const uint32_t word = reinterpret_cast<const PixelRGB10*>(in)->word;
                r = word >> 22;
                g = (word >> 12) & 1023;
                b = (word >> 2) & 1023;
                a = (word & 3) * 341; // the 2-bit alpha repeated to 10 bits
                in += 4;
                break;
            }
            default:
                break;
            }
            if (channels == 3) {
                putBe32(out, (r << 22) | (g << 12) | (b << 2));
            } else if (channels == 4) {
                // 40 bits, most significant first.
                const uint64_t bits = (uint64_t(r) << 30) | (uint64_t(g) << 20) | (uint64_t(b) << 10) | a;
                out[0] = uint8_t(bits >> 32);
                out[1] = uint8_t(bits >> 24);
                out[2] = uint8_t(bits >> 16);
                out[3] = uint8_t(bits >> 8);
                // All ten alpha bits are kept: cleared low bits would make
                // opaque 16-bit pixels read back short of opaque.
                out[4] = uint8_t(bits);
            }
            out += bytesPerPixel;
        }
        ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    }
    ok = (std::fclose(f) == 0) && ok;
    return ok && save.commit();
}

bool initialiseCineonRasterFileIO()
{
    CineonRasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
