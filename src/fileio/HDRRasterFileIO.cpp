#include "fileio/HDRRasterFileIO.h"

#include "fileio/FileRegion.h"
#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterWindowCheck.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"
#include "utils/SafeInputFile.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileCloser
{
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FILE* openFile(const SequenceFileName& file)
{
    return SafeInputFile::openStream(osPath(file));
}

// One piece of a text line as fgets with a 128-byte buffer gives it: at
// most 127 characters, the newline included when it fits. False at the end
// of the file with nothing read.
bool readPiece(FILE* f, std::string& piece)
{
    piece.clear();
    while (piece.size() < 127) {
        const int c = std::fgetc(f);
        if (c == EOF)
            break;
        piece += char(c);
        if (c == '\n')
            break;
    }
    return !piece.empty();
}

std::string trimRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r' || text.back() == '\v' || text.back() == '\f'))
        text.pop_back();
    return text;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// What the header and the resolution line say.
struct Layout
{
    bool rgbe = false;
    // Scan lines follow each other along the major axis; pixels of a scan
    // line along the minor one.
    bool majorIsY = true;
    bool majorDescending = true; // '-'
    bool minorDescending = false;
    int scanLines = 0;      // count along the major axis
    int pixelsPerLine = 0;  // count along the minor axis
    int width = 0;
    int height = 0;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// " %c%c%d %c%c%d": sign, axis, count, twice.
bool parseResolution(const std::string& line, Layout& layout)
{
    size_t i = 0;
    char sign[2], axis[2];
    long count[2];
    for (int k = 0; k < 2; ++k) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i + 2 > line.size())
            return false;
        sign[k] = line[i++];
        axis[k] = line[i++];
        while (i < line.size() && isBlank(line[i]))
            ++i;
        bool negative = false;
        if (i < line.size() && (line[i] == '-' || line[i] == '+'))
            negative = line[i++] == '-';
        size_t digits = 0;
        long value = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            if (value < 100000000)
                value = value * 10 + (line[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0)
            return false;
        count[k] = negative ? -value : value;
    }
    for (int k = 0; k < 2; ++k) {
        if ((sign[k] != '+' && sign[k] != '-') || (axis[k] != 'X' && axis[k] != 'Y'))
            return false;
        if (count[k] <= 0 || count[k] > Raster::MAX_SIDE)
            return false;
    }
    // A picture needs one axis of each kind.
    if (axis[0] == axis[1])
        return false;
    layout.majorIsY = axis[0] == 'Y';
    layout.majorDescending = sign[0] == '-';
    layout.minorDescending = sign[1] == '-';
    layout.scanLines = int(count[0]);
    layout.pixelsPerLine = int(count[1]);
    // Pictures stored column by column (first axis X) are read transposed,
    // so their first count is the width.
    layout.width = layout.majorIsY ? layout.pixelsPerLine : layout.scanLines;
    layout.height = layout.majorIsY ? layout.scanLines : layout.pixelsPerLine;
    return true;
}

// Reads the two magic bytes, the rest of the first line, the header lines up
// to the blank one and the resolution line.
bool readHeader(FILE* f, Layout& layout)
{
    char magic[2];
    if (std::fread(magic, 1, 2, f) != 2)
        return false;
    std::string piece;
    // The rest of the first line, normally the writing program's name.
    if (!(magic[0] == '\n' || magic[1] == '\n')) {
        do {
            if (!readPiece(f, piece))
                return false;
        } while (piece.back() != '\n');
    }
    while (readPiece(f, piece)) {
        const std::string line = trimRight(piece);
        if (line.empty())
            break;
        if (startsWith(line, "FORMAT=")) {
            const std::string value = line.substr(7);
            if (value == "32-bit_rle_rgbe")
                layout.rgbe = true;
            else if (value == "32-bit_rle_xyze")
                layout.rgbe = false;
        }
        // EXPOSURE= and PIXASPECT= do not change the values read.
    }
    if (!readPiece(f, piece))
        return false;
    return parseResolution(piece, layout);
}

bool supportedType(int pixelType)
{
    return pixelType == Pix::RGBF_ || pixelType == Pix::RGBAF_ || pixelType == Pix::ANY_ ||
           pixelType == Pix::ANYF_;
}

enum class LineResult
{
    OK,
    END,     // the file ended: the rest of the picture is left as it was
    CORRUPT  // a run-length code or width the picture cannot hold
};

// Decodes one scan line of w pixels into buffer as four planes (red,
// green, blue, exponent).
LineResult readScanLine(FILE* f, std::vector<uint8_t>& buffer, std::vector<uint8_t>& flat, int w)
{
    uint8_t start[4];
    if (std::fread(start, 1, 4, f) != 4)
        return LineResult::END;
    const size_t W = size_t(w);
    if (start[0] == 2 && start[1] == 2 && start[2] < 128) {
        if (size_t(start[2]) * 256 + start[3] != W)
            return LineResult::CORRUPT;
        for (int k = 0; k < 4; ++k) {
            uint8_t* p = buffer.data() + size_t(k) * W;
            uint8_t* const end = p + W;
            while (p < end) {
                const int code = std::fgetc(f);
                if (code == EOF)
                    return LineResult::END;
                const bool run = code > 128;
                const ptrdiff_t count = run ? code - 128 : code;
                if (!(count > 0 && count <= end - p)) {
                    kvAssertionFailed(__FILE__, __LINE__, "HDRRasterFileIO::readRaster",
                                      "(count > 0) && (count <= rowEndPtr - rowPtr)");
                    return LineResult::CORRUPT;
                }
                if (run) {
                    const int value = std::fgetc(f);
                    if (value == EOF)
                        return LineResult::END;
                    std::memset(p, value, size_t(count));
                } else if (std::fread(p, 1, size_t(count), f) != size_t(count)) {
                    return LineResult::END;
                }
                p += count;
            }
        }
        return LineResult::OK;
    }
    // Flat pixels: the four bytes read are the first pixel.
    std::memcpy(flat.data(), start, 4);
    if (W > 1 && std::fread(flat.data() + 4, 1, (W - 1) * 4, f) != (W - 1) * 4)
        return LineResult::END;
    for (size_t i = 0; i < W; ++i)
        for (size_t k = 0; k < 4; ++k)
            buffer[k * W + i] = flat[i * 4 + k];
    return LineResult::OK;
}

} // namespace

HDRRasterFileIO::HDRRasterFileIO()
    : RasterFileIO(0)
{
}

RasterFileIO* HDRRasterFileIO::clone() const
{
    return new HDRRasterFileIO(*this);
}

bool HDRRasterFileIO::canReadPixelType(int pixelType) const
{
    return supportedType(pixelType);
}

bool HDRRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    uint8_t bytes[2];
    if (header && headerBytes >= 2) {
        bytes[0] = header[0];
        bytes[1] = header[1];
    } else {
        FilePtr f(openFile(file));
        if (!f || std::fread(bytes, 1, 2, f.get()) != 2)
            return false;
    }
    return bytes[0] == '#' && bytes[1] == '?';
}

uint64_t HDRRasterFileIO::maxPixelsPerByte() const
{
    // Run-length coding keeps a flat scan line to two bytes for each run of
    // 127 samples of each of the four components.
    return 64;
}

bool HDRRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                               int& x1, int& y0, int& y1)
{
    FilePtr f(openFile(file));
    if (!f)
        return false;
    channels = CHANNELS_RGB;
    pixelType = Pix::RGBF_;
    bitDepth = 4;
    x0 = 0;
    y0 = 0;
    x1 = -1;
    y1 = -1;
    Layout layout;
    if (!readHeader(f.get(), layout))
        return false;
    // Larger than any raster: no picture a caller could read.
    if (!pictureClaimPlausible(layout.width, layout.height, 0, 0))
        return false;
    x1 = layout.width - 1;
    y1 = layout.height - 1;
    return true;
}

bool HDRRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                 int fileX, int fileY)
{
    const int type = raster.pixelType();
    if ((type != Pix::RGBF_ && type != Pix::RGBAF_) || !rasterWindowInside(raster, x0, x1, y0, y1))
        return false;

    FilePtr f(openFile(file));
    if (!f)
        return false;
    Layout layout;
    if (!readHeader(f.get(), layout) || !layout.rgbe)
        return false;

    const auto [xmin, xmax, ymin, ymax] =
        FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, int64_t(layout.width) - 1, 0, int64_t(layout.height) - 1);
    if (xmin > xmax || ymin > ymax)
        return false;

    const int W = layout.pixelsPerLine;
    std::vector<uint8_t> buffer(size_t(W) * 4), flat(size_t(W) * 4);
    const size_t planes = size_t(W);
    for (int s = 0; s < layout.scanLines; ++s) {
        const LineResult result = readScanLine(f.get(), buffer, flat, W);
        if (result == LineResult::END)
            break;
        if (result == LineResult::CORRUPT)
            return false;
        const int64_t major = layout.majorDescending ? layout.scanLines - 1 - s : s;
        for (int i = 0; i < W; ++i) {
            const int64_t minor = layout.minorDescending ? W - 1 - i : i;
            const int64_t x = layout.majorIsY ? minor : major;
            const int64_t y = layout.majorIsY ? major : minor;
            if (x < xmin || x > xmax || y < ymin || y > ymax)
                continue;
            const uint8_t exponent = buffer[3 * planes + size_t(i)];
            float r = 0.0f, g = 0.0f, b = 0.0f;
            if (exponent != 0) {
                const float scale = float(std::ldexp(1.0, int(exponent) - 136));
                r = float(buffer[size_t(i)]) * scale;
                g = float(buffer[planes + size_t(i)]) * scale;
                b = float(buffer[2 * planes + size_t(i)]) * scale;
            }
            uint8_t* out = raster.pixelAddress(int(x0 + x - xmin), int(y0 + y - ymin));
            if (type == Pix::RGBF_) {
                auto* p = reinterpret_cast<PixelRGBF*>(out);
                p->r = r;
                p->g = g;
                p->b = b;
            } else {
                auto* p = reinterpret_cast<PixelRGBAF*>(out);
                p->r = r;
                p->g = g;
                p->b = b;
                p->a = 1.0f;
            }
        }
    }
    return true;
}

bool initialiseHDRRasterFileIO()
{
    HDRRasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
