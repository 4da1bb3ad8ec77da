#include "fileio/TGARasterFileIO.h"

#include "fileio/FileRegion.h"
#include "fileio/OSPath.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxSide = 8192;

struct FileCloser
{
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens the file and reads its header bytes; null when either fails.
FilePtr openWithHeader(const SequenceFileName& file, uint8_t* bytes)
{
    FilePtr f(SafeInputFile::openStream(osPath(file)));
    if (!f || std::fread(bytes, 1, TGARasterFileIO::Header::SIZE, f.get()) !=
                  size_t(TGARasterFileIO::Header::SIZE))
        return nullptr;
    return f;
}

uint16_t le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

bool supportedType(int pixelType)
{
    switch (pixelType) {
    case Pix::RGB8_:
    case Pix::RGBA8_:
    case Pix::A8_:
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_:
    case Pix::ANY_:
    case Pix::ANY8_:
    case Pix::ANY16_:
        return true;
    default:
        return false;
    }
}

// Buffered bytes of the pixel data; reports running out instead of giving
// undefined bytes.
class ByteSource
{
public:
    explicit ByteSource(FILE* file)
        : file_(file)
        , buffer_(65536)
    {
    }

    // Copies n bytes (n <= 4) into out; false at the end of the file.
    bool take(uint8_t* out, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (pos_ == end_) {
                end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
                pos_ = 0;
                if (end_ == 0)
                    return false;
            }
            out[i] = buffer_[pos_++];
        }
        return true;
    }

private:
    FILE* file_;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

// Decodes stored pixels into red, green, blue, alpha bytes.
class PixelDecoder
{
public:
    PixelDecoder(ByteSource& source, int depth, bool rle)
        : source_(source)
        , bytes_((depth + 7) / 8)
        , depth_(depth)
        , rle_(rle)
    {
    }

    // Decodes one line of width pixels into line (4 bytes each). A packet
    // that runs past the line carries its rest into the next line, since
    // many writers let runs cross lines. False when the data ran out.
    bool decodeLine(uint8_t* line, int width)
    {
        int filled = 0;
        while (filled < width) {
            if (!rle_) {
                if (!readPixel(line + 4 * filled))
                    return false;
                ++filled;
                continue;
            }
            if (pending_ == 0) {
                uint8_t count;
                if (!source_.take(&count, 1))
                    return false;
                repeat_ = count >= 128;
                pending_ = repeat_ ? count - 127 : count + 1;
                if (repeat_ && !readPixel(repeated_))
                    return false;
                if (pending_ > width - filled)
                    kvAssertionFailed(__FILE__, __LINE__, "TGARasterFileIO::readRaster",
                                      "count == header.width() * 4");
            }
            const int n = std::min(pending_, width - filled);
            for (int i = 0; i < n; ++i) {
                uint8_t* out = line + 4 * (filled + i);
                if (repeat_)
                    std::memcpy(out, repeated_, 4);
                else if (!readPixel(out))
                    return false;
            }
            filled += n;
            pending_ -= n;
        }
        return true;
    }

private:
    bool readPixel(uint8_t* out)
    {
        uint8_t b[4] = {0, 0, 0, 0};
        if (!source_.take(b, bytes_))
            return false;
        switch (depth_) {
        case 8:
            out[0] = out[1] = out[2] = out[3] = b[0];
            break;
        case 15:
        case 16: {
            const unsigned v = le16(b);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, bl = v & 31;
            out[0] = uint8_t((r << 3) + (r >> 2));
            out[1] = uint8_t((g << 3) + (g >> 2));
            out[2] = uint8_t((bl << 3) + (bl >> 2));
            out[3] = 255;
            break;
        }
        case 24:
            out[0] = b[2];
            out[1] = b[1];
            out[2] = b[0];
            out[3] = 255;
            break;
        default:
            out[0] = b[2];
            out[1] = b[1];
            out[2] = b[0];
            out[3] = b[3];
            break;
        }
        return true;
    }

    ByteSource& source_;
    int bytes_;
    int depth_;
    bool rle_;
    int pending_ = 0;
    bool repeat_ = false;
    uint8_t repeated_[4] = {0, 0, 0, 0};
};

// Stores decoded pixels (4 bytes each) into n raster pixels at out. A grey
// file fills the alpha of RGBA rasters with full opacity: its one channel is
// the picture, not a matte.
void storePixels(int pixelType, const uint8_t* in, uint8_t* out, int n, bool grey)
{
    switch (pixelType) {
    case Pix::RGB8_:
        for (int i = 0; i < n; ++i, in += 4, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        break;
    case Pix::RGBA8_:
        for (int i = 0; i < n; ++i, in += 4, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = grey ? 255 : in[3];
        }
        break;
    case Pix::A8_:
        for (int i = 0; i < n; ++i, in += 4)
            out[i] = in[3];
        break;
    case Pix::RGB16_: {
        auto* p = reinterpret_cast<PixelRGB16*>(out);
        for (int i = 0; i < n; ++i, in += 4) {
            p[i].r = uint16_t(in[0] * 257);
            p[i].g = uint16_t(in[1] * 257);
            p[i].b = uint16_t(in[2] * 257);
        }
        break;
    }
    case Pix::RGBA16_: {
        auto* p = reinterpret_cast<PixelRGBA16*>(out);
        for (int i = 0; i < n; ++i, in += 4) {
            p[i].r = uint16_t(in[0] * 257);
            p[i].g = uint16_t(in[1] * 257);
            p[i].b = uint16_t(in[2] * 257);
            p[i].a = grey ? 65535 : uint16_t(in[3] * 257);
        }
        break;
    }
    case Pix::A16_: {
        auto* p = reinterpret_cast<PixelA16*>(out);
        for (int i = 0; i < n; ++i, in += 4)
            p[i].a = uint16_t(in[3] * 257);
        break;
    }
    default:
        break;
    }
}

} // namespace

namespace {

// Opens the file and reads its header; null when the file cannot be read or
// its header is not one the header check admits. The decoder works only on
// those layouts; other headers would make it guess sizes.
FilePtr openValidFile(const SequenceFileName& file, TGARasterFileIO::Header& h)
{
    uint8_t bytes[TGARasterFileIO::Header::SIZE];
    FilePtr f = openWithHeader(file, bytes);
    if (!f)
        return nullptr;
    h.parse(bytes);
    if (!TGARasterFileIO::isValidHeader(h))
        return nullptr;
    return f;
}

} // namespace

void TGARasterFileIO::Header::parse(const uint8_t* b)
{
    idLength = b[0];
    colourMapType = b[1];
    imageType = b[2];
    colourMapFirst = le16(b + 3);
    colourMapLength = le16(b + 5);
    colourMapEntryBits = b[7];
    xOrigin = le16(b + 8);
    yOrigin = le16(b + 10);
    width = le16(b + 12);
    height = le16(b + 14);
    pixelDepth = b[16];
    descriptor = b[17];
}

void TGARasterFileIO::Header::serialise(uint8_t* b) const
{
    b[0] = idLength;
    b[1] = colourMapType;
    b[2] = imageType;
    putLe16(b + 3, colourMapFirst);
    putLe16(b + 5, colourMapLength);
    b[7] = colourMapEntryBits;
    putLe16(b + 8, xOrigin);
    putLe16(b + 10, yOrigin);
    putLe16(b + 12, width);
    putLe16(b + 14, height);
    b[16] = pixelDepth;
    b[17] = descriptor;
}

bool TGARasterFileIO::isValidHeader(const Header& h)
{
    if (h.colourMapType > 1)
        return false;
    const int type = h.imageType & ~8;
    if (type < 1 || type > 3 || (h.imageType & ~11) != 0)
        return false;
    const bool greyEight = h.pixelDepth == 8 && type == 3;
    if (!greyEight && h.pixelDepth != 15 && h.pixelDepth != 16 && h.pixelDepth != 24 && h.pixelDepth != 32)
        return false;
    return h.width >= 1 && h.width <= kMaxSide && h.height >= 1 && h.height <= kMaxSide;
}

TGARasterFileIO::TGARasterFileIO()
    : RasterFileIO(0)
{
}

RasterFileIO* TGARasterFileIO::clone() const
{
    return new TGARasterFileIO(*this);
}

bool TGARasterFileIO::canReadPixelType(int pixelType) const
{
    return supportedType(pixelType);
}

bool TGARasterFileIO::canWritePixelType(int pixelType) const
{
    return supportedType(pixelType);
}

bool TGARasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    uint8_t bytes[Header::SIZE];
    if (header && headerBytes >= unsigned(Header::SIZE)) {
        std::memcpy(bytes, header, Header::SIZE);
    } else if (!openWithHeader(file, bytes)) {
        return false;
    }
    Header h;
    h.parse(bytes);
    return isValidHeader(h);
}

bool TGARasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                               int& x1, int& y0, int& y1)
{
    Header h;
    if (!openValidFile(file, h))
        return false;
    if ((h.imageType & ~8) == 3) {
        channels = CHANNELS_SINGLE;
        pixelType = Pix::A8_;
    } else {
        channels = CHANNELS_RGB;
        pixelType = Pix::RGB8_;
    }
    bitDepth = h.pixelDepth;
    x0 = h.xOrigin;
    x1 = h.xOrigin + h.width - 1;
    y0 = h.yOrigin;
    y1 = h.yOrigin + h.height - 1;
    return true;
}

bool TGARasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                 int fileX, int fileY)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !supportedType(type) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;

    Header h;
    FilePtr f = openValidFile(file, h);
    if (!f)
        return false;

    // The region in image coordinates, clipped to the picture.
    const int64_t picX0 = h.xOrigin, picX1 = int64_t(h.xOrigin) + h.width - 1;
    const int64_t picY0 = h.yOrigin, picY1 = int64_t(h.yOrigin) + h.height - 1;
    const auto [xmin, xmax, ymin, ymax] = FileRegion::clip(x0, x1, y0, y1, fileX, fileY, picX0, picX1, picY0, picY1);
    if (xmin > xmax || ymin > ymax)
        return true;

    const long skip = long(h.idLength) + long(h.colourMapLength) * ((h.colourMapEntryBits + 7) / 8);
    if (std::fseek(f.get(), Header::SIZE + skip, SEEK_SET) != 0)
        return false;

    const int width = h.width;
    std::vector<uint8_t> line(size_t(width) * 4);
    ByteSource source(f.get());
    PixelDecoder decoder(source, h.pixelDepth, (h.imageType & 8) != 0);
    const bool grey = h.pixelDepth == 8;
    const bool topToBottom = (h.descriptor & 0x20) != 0;
    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    const int columns = int(xmax - xmin + 1);
    std::vector<uint8_t> ordered(rightToLeft ? size_t(columns) * 4 : 0);

    for (int n = 0; n < h.height; ++n) {
        // Every line up to the last one in the region must be decoded: a
        // run-length line is found only by decoding those before it.
        const int64_t row = topToBottom ? picY1 - n : picY0 + n;
        if (topToBottom ? row < ymin : row > ymax)
            break;
        if (!decoder.decodeLine(line.data(), width))
            return false; // the file ends before the pixels its header announces
        if (row < ymin || row > ymax)
            continue;
        const int first = int(xmin - picX0);
        const uint8_t* in = line.data() + size_t(first) * 4;
        if (rightToLeft) {
            for (int c = 0; c < columns; ++c)
                std::memcpy(&ordered[size_t(c) * 4], &line[size_t(width - 1 - (first + c)) * 4], 4);
            in = ordered.data();
        }
        uint8_t* out = raster.pixelAddress(x0, int(y0 + row - ymin));
        storePixels(type, in, out, columns, grey);
    }
    return true;
}

bool TGARasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                  const MetadataMap&)
{
    const int type = raster.pixelType();
    if (!Pix::isPixelStructure(type) || !supportedType(type) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    const int64_t width = int64_t(x1) - x0 + 1, height = int64_t(y1) - y0 + 1;
    // The header holds 16-bit sides.
    if (width > 65535 || height > 65535)
        return false;
    const int channels = Pix::numChannels(type);

    // A failed write leaves an existing file as it was.
    SafeFileReplace save(osPath(file));
    FilePtr f(save.openStream());
    if (!f)
        return false;
    Header h;
    h.imageType = channels == 1 ? 3 : 2;
    h.xOrigin = uint16_t(x0);
    h.yOrigin = uint16_t(y0);
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    h.pixelDepth = uint8_t(8 * channels);
    h.descriptor = 0;
    uint8_t bytes[Header::SIZE];
    h.serialise(bytes);
    if (std::fwrite(bytes, 1, Header::SIZE, f.get()) != size_t(Header::SIZE))
        return false;

    std::vector<uint8_t> line(size_t(width) * channels);
    for (int row = y0; row <= y1; ++row) {
        const uint8_t* in = raster.pixelAddress(x0, row);
        uint8_t* out = line.data();
        switch (type) {
        case Pix::RGB8_:
        case Pix::RGBA8_: {
            const int step = 4;
            for (int64_t i = 0; i < width; ++i, in += step) {
                *out++ = in[2];
                *out++ = in[1];
                *out++ = in[0];
                if (channels == 4)
                    *out++ = in[3];
            }
            break;
        }
        case Pix::A8_:
            std::memcpy(out, in, size_t(width));
            break;
        case Pix::RGB16_: {
            const auto* p = reinterpret_cast<const PixelRGB16*>(in);
            for (int64_t i = 0; i < width; ++i) {
                *out++ = uint8_t(p[i].b >> 8);
                *out++ = uint8_t(p[i].g >> 8);
                *out++ = uint8_t(p[i].r >> 8);
            }
            break;
        }
        case Pix::RGBA16_: {
            const auto* p = reinterpret_cast<const PixelRGBA16*>(in);
            for (int64_t i = 0; i < width; ++i) {
                *out++ = uint8_t(p[i].b >> 8);
                *out++ = uint8_t(p[i].g >> 8);
                *out++ = uint8_t(p[i].r >> 8);
                *out++ = uint8_t(p[i].a >> 8);
            }
            break;
        }
        case Pix::A16_: {
            const auto* p = reinterpret_cast<const PixelA16*>(in);
            for (int64_t i = 0; i < width; ++i)
                *out++ = uint8_t(p[i].a >> 8);
            break;
        }
        default:
            break;
        }
        if (std::fwrite(line.data(), 1, line.size(), f.get()) != line.size())
            return false;
    }
    // A full disk may only show when the buffered tail is written.
    FILE* raw = f.release();
    return std::fclose(raw) == 0 && save.commit();
}

bool initialiseTGARasterFileIO()
{
    TGARasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
