#include "fileio/SGIRasterFileIO.h"

#include "fileio/FileRegion.h"
#include "fileio/OSPath.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterTypeCheck.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SGIImage.h"
#include "fileio/SafeFileReplace.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void writeToStandardError(const char* message)
{
    std::fputs(message, stderr);
}

struct ImageCloser
{
    void operator()(SGIImage* image) const { iclose(image); }
};
using ImageHandle = std::unique_ptr<SGIImage, ImageCloser>;

// Channels of the file as the reader sees them: dimensions below 3 hold one.
int fileChannels(const SGIImage& image)
{
    return image.dimension < 3 ? 1 : image.zsize;
}

int fileHeight(const SGIImage& image)
{
    return image.dimension < 2 ? 1 : image.ysize;
}

// The four channel buffers of one file row: red, green and blue start at 0,
// alpha at the opaque value of the file's sample width.
struct RowBuffers
{
    std::vector<uint16_t> red, green, blue, alpha;
    // What an alpha raster takes: the alpha of a four-channel file, the one
    // channel of a grey file (so that an alpha raster written here reads
    // back as it was), opaque otherwise.
    const uint16_t* alphaForAlphaRaster = nullptr;

    RowBuffers(size_t width, bool twoBytes, int channels)
        : red(width, 0)
        , green(width, 0)
        , blue(width, 0)
        , alpha(width, twoBytes ? 0xFFFF : 0xFF)
    {
        alphaForAlphaRaster = channels == 1 ? red.data() : alpha.data();
    }

    // Reads file row y into the buffers; false on a short or damaged row.
    bool read(SGIImage* image, unsigned y, int channels)
    {
        const int width = image->xsize;
        switch (channels) {
        case 1:
            if (getrow(image, red.data(), y, 0) != width)
                return false;
            std::copy(red.begin(), red.end(), green.begin());
            std::copy(red.begin(), red.end(), blue.begin());
            return true;
        case 3:
        case 4:
            if (getrow(image, red.data(), y, 0) != width || getrow(image, green.data(), y, 1) != width ||
                getrow(image, blue.data(), y, 2) != width)
                return false;
            return channels == 3 || getrow(image, alpha.data(), y, 3) == width;
        default:
            return true; // nothing to read: the pixels take the initial values
        }
    }
};

uint32_t to8(uint16_t v, bool twoBytes)
{
    return twoBytes ? uint32_t(v >> 8) : uint32_t(v & 0xFF);
}

uint32_t to16(uint16_t v, bool twoBytes)
{
    return twoBytes ? uint32_t(v) : uint32_t(v & 0xFF) * 257u;
}

uint32_t to10(uint16_t v, bool twoBytes)
{
    if (twoBytes)
        return uint32_t(v >> 6);
    const uint32_t b = v & 0xFF;
    return (b << 2) | (b >> 6);
}

// Stores sample index i of the buffers into the pixel at p, by pixel type.
void storePixel(uint8_t* p, int pixelType, const RowBuffers& rows, size_t i, bool twoBytes)
{
    const uint16_t r = rows.red[i], g = rows.green[i], b = rows.blue[i], a = rows.alpha[i];
    switch (pixelType) {
    case Pix::RGB8_: {
        auto* px = reinterpret_cast<PixelRGB8*>(p);
        px->r = uint8_t(to8(r, twoBytes));
        px->g = uint8_t(to8(g, twoBytes));
        px->b = uint8_t(to8(b, twoBytes));
        break;
    }
    case Pix::RGBA8_: {
        auto* px = reinterpret_cast<PixelRGBA8*>(p);
        px->r = uint8_t(to8(r, twoBytes));
        px->g = uint8_t(to8(g, twoBytes));
        px->b = uint8_t(to8(b, twoBytes));
        px->a = uint8_t(to8(a, twoBytes));
        break;
    }
    case Pix::A8_:
        reinterpret_cast<PixelA8*>(p)->a = uint8_t(to8(rows.alphaForAlphaRaster[i], twoBytes));
        break;
    case Pix::RGB16_: {
        auto* px = reinterpret_cast<PixelRGB16*>(p);
        px->r = uint16_t(to16(r, twoBytes));
        px->g = uint16_t(to16(g, twoBytes));
        px->b = uint16_t(to16(b, twoBytes));
        break;
    }
    case Pix::RGBA16_: {
        auto* px = reinterpret_cast<PixelRGBA16*>(p);
        px->r = uint16_t(to16(r, twoBytes));
        px->g = uint16_t(to16(g, twoBytes));
        px->b = uint16_t(to16(b, twoBytes));
        px->a = uint16_t(to16(a, twoBytes));
        break;
    }
    case Pix::A16_:
        reinterpret_cast<PixelA16*>(p)->a = uint16_t(to16(rows.alphaForAlphaRaster[i], twoBytes));
        break;
    case Pix::RGB10_:
        reinterpret_cast<PixelRGB10*>(p)->word =
            PixelChannel::packWord(to10(r, twoBytes), to10(g, twoBytes), to10(b, twoBytes), 0);
        break;
    case Pix::RGBA10_: {
        const uint32_t a2 = twoBytes ? uint32_t(a >> 14) : to10(a, false) >> 8;
        reinterpret_cast<PixelRGBA10*>(p)->word =
            PixelChannel::packWord(to10(r, twoBytes), to10(g, twoBytes), to10(b, twoBytes), a2);
        break;
    }
    default:
        break;
    }
}

bool isReadableStructure(int pixelType)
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
        return true;
    default:
        return false;
    }
}

} // namespace

SGIRasterFileIO::SGIRasterFileIO()
    : RasterFileIO(1)
{
    img_seterrorhandler(writeToStandardError);
    defineParam(0, "Compression", OnOffAutoEnumParam(2), false, true);
}

SGIRasterFileIO::SGIRasterFileIO(const SGIRasterFileIO& other)
    : RasterFileIO(other)
{
    img_seterrorhandler(writeToStandardError);
}

RasterFileIO* SGIRasterFileIO::clone() const
{
    return new SGIRasterFileIO(*this);
}

std::string SGIRasterFileIO::getName() const
{
    return "SGI";
}

std::string SGIRasterFileIO::getDescription() const
{
    return "Silicon Graphics Image File Format";
}

std::string SGIRasterFileIO::getExtension() const
{
    return "sgi";
}

bool SGIRasterFileIO::canReadPixelType(int pixelType) const
{
    switch (pixelType) {
    case Pix::ANY_:
    case Pix::ANY8_:
    case Pix::ANY16_:
    case Pix::ANY10_:
        return true;
    default:
        return isReadableStructure(pixelType);
    }
}

bool SGIRasterFileIO::canWritePixelType(int pixelType) const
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

bool SGIRasterFileIO::supportsBitDepth(int bits) const
{
    return bits == 8 || bits == 16;
}

bool SGIRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    bool bigEndian = true;
    if (header && headerBytes > 1) {
        if (header[0] == 0x01 && header[1] == 0xDA)
            bigEndian = true;
        else if (header[0] == 0xDA && header[1] == 0x01)
            bigEndian = false;
        else
            return false;
    }
    int bytesPerChannel = 0, dimension = 0, zsize = 0;
    if (!header || headerBytes < 108) {
        ImageHandle image(iopen(osPath(file).c_str(), "r"));
        if (!image)
            return false;
        bytesPerChannel = image->bytesPerChannel;
        dimension = image->dimension;
        zsize = image->zsize;
    } else {
        auto get16 = [&](int offset) {
            return bigEndian ? int(header[offset] << 8 | header[offset + 1])
                             : int(header[offset + 1] << 8 | header[offset]);
        };
        bytesPerChannel = get16(2) & 0xFF;
        dimension = get16(4);
        zsize = get16(10);
    }
    // A sample width the reader cannot handle is no SGI file of ours.
    if (bytesPerChannel != 1 && bytesPerChannel != 2)
        return false;
    const int channels = dimension < 3 ? 3 : zsize;
    return Pix::typeFromChannels(channels, 8 * bytesPerChannel) != Pix::INVALID_;
}

bool SGIRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                               int& x1, int& y0, int& y1)
{
    ImageHandle image(iopen(osPath(file).c_str(), "r"));
    if (!image)
        return false;
    int c = 3;
    if (image->dimension < 3) {
        channels = CHANNELS_RGB;
    } else {
        c = image->zsize;
        channels = c == 3 ? CHANNELS_RGB : c == 4 ? CHANNELS_RGBA : CHANNELS_UNSUPPORTED;
    }
    pixelType = (image->bytesPerChannel == 1 || image->bytesPerChannel == 2)
                    ? Pix::typeFromChannels(c, 8 * image->bytesPerChannel)
                    : int(Pix::INVALID_);
    bitDepth = image->bytesPerChannel;
    x0 = 0;
    x1 = int(image->xsize) - 1;
    y0 = 0;
    y1 = fileHeight(*image) - 1;
    return true;
}

bool SGIRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                 int fileX, int fileY)
{
    if (!acceptRasterType(isReadableStructure(raster.pixelType())))
        return false;
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;
    ImageHandle image(iopen(osPath(file).c_str(), "r"));
    if (!image)
        return false;

    const int channels = fileChannels(*image);
    const bool twoBytes = image->bytesPerChannel == 2;
    RowBuffers rows(image->xsize, twoBytes, channels);

    // The file region, clipped to the picture, in 64 bits so that no origin
    // can overflow.
    const auto [xmin, xmax, ymin, ymax] = FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, int64_t(image->xsize) - 1,
                                                           0, int64_t(fileHeight(*image)) - 1);
    if (xmin > xmax || ymin > ymax)
        return true;

    const int pixelType = raster.pixelType();
    const int pixelSize = raster.pixelSize();
    for (int64_t y = ymin; y <= ymax; ++y) {
        if (!rows.read(image.get(), unsigned(y), channels))
            return false;
        uint8_t* p = raster.pixelAddress(x0, int(y0 + (y - ymin)));
        for (int64_t x = xmin; x <= xmax; ++x, p += pixelSize)
            storePixel(p, pixelType, rows, size_t(x), twoBytes);
    }
    return true;
}

bool SGIRasterFileIO::readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect)
{
    if (!acceptRasterType(isReadableStructure(raster.pixelType())))
        return false;
    if (!raster.hasPixels())
        return false;
    ImageHandle image(iopen(osPath(file).c_str(), "r"));
    if (!image)
        return false;

    const int64_t W = raster.width64();
    const int64_t H = raster.height64();
    const int xsize = image->xsize;
    const int ysize = fileHeight(*image);
    // A raster one pixel wide or high, or an empty picture, gets nothing.
    if (W < 2 || H < 2 || xsize < 1 || ysize < 1)
        return true;
    float sx = float(double(xsize) / double(W - 1));
    float sy = float(double(ysize) / double(H - 1));
    if (keepAspect)
        sx = sy = std::max(sx, sy);
    const int64_t wBlock = std::min<int64_t>(int64_t(float(xsize) / sx), W);
    const int64_t hBlock = std::min<int64_t>(int64_t(float(ysize) / sy), H);
    const int64_t offX = (W - wBlock) / 2;
    const int64_t offY = (H - hBlock) / 2;

    const int channels = fileChannels(*image);
    const bool twoBytes = image->bytesPerChannel == 2;
    RowBuffers rows(image->xsize, twoBytes, channels);
    const int pixelType = raster.pixelType();
    const int pixelSize = raster.pixelSize();
    const Extents& e = raster.extents();
    for (int64_t i = 0; i < hBlock; ++i) {
        const int fileRow = std::min(int(float(i) * sy), ysize - 1);
        if (!rows.read(image.get(), unsigned(fileRow), channels))
            return false;
        uint8_t* p = raster.pixelAddress(int(e.x0 + offX), int(e.y0 + offY + i));
        for (int64_t j = 0; j < wBlock; ++j, p += pixelSize) {
            const int fileColumn = std::min(int(float(j) * sx), xsize - 1);
            storePixel(p, pixelType, rows, size_t(fileColumn), twoBytes);
        }
    }
    return true;
}

bool SGIRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                  const MetadataMap&)
{
    const int pixelType = raster.pixelType();
    if (!canWritePixelType(pixelType) || !Pix::isPixelStructure(pixelType) || !raster.hasPixels())
        return false;
    // The header holds 16-bit sizes.
    const int64_t width = int64_t(x1) - x0 + 1;
    const int64_t height = int64_t(y1) - y0 + 1;
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return false;

    const int bits = bitDepth_ != 0 ? bitDepth_ : Pix::bitsPerChannel(pixelType);
    const int bytesPerChannel = (bits + 7) / 8;
    const bool twoBytes = bytesPerChannel == 2;
    int compression = 2;
    if (const RasterFileIOParam* entry = getParam(0); entry && entry->param())
        compression = int(entry->param()->getComponent(0));
    const unsigned storage = compression == 1 ? SGIImage::VERBATIM : SGIImage::RLE;
    const int channels = Pix::numChannels(pixelType);

    SafeFileReplace save(osPath(file));
    if (save.descriptor() < 0)
        return false;
    // The library opens its own name: the temporary, made fresh for this save.
    SGIImage* image = iopen(save.tempPath().c_str(), "w", storage << 8 | unsigned(bytesPerChannel), 3,
                            unsigned(width), unsigned(height), unsigned(channels));
    if (!image)
        return false;

    const std::string name = file.getPath(SFN_BASE_NAME | SFN_FRAME | SFN_EXTENSION);
    std::memset(image->name, 0, sizeof image->name);
    std::memcpy(image->name, name.data(), std::min(name.size(), sizeof image->name));
    image->pixmin = 0;
    image->pixmax = twoBytes ? 65535 : 255;

    const Extents& e = raster.extents();
    const int64_t cx0 = std::max<int64_t>(x0, e.x0), cx1 = std::min<int64_t>(x1, e.x1);
    const int64_t cy0 = std::max<int64_t>(y0, e.y0), cy1 = std::min<int64_t>(y1, e.y1);

    const size_t count = size_t(width);
    std::vector<uint16_t> red(count), green(count), blue(count), alpha(count);
    const int pixelSize = raster.pixelSize();
    auto from8 = [twoBytes](uint8_t v) { return uint16_t(twoBytes ? v * 257u : v); };
    auto from16 = [twoBytes](uint16_t v) { return uint16_t(twoBytes ? v : v >> 8); };
    bool ok = true;
    // Every row of the window is written, so that a run-length file has no
    // missing rows; pixels outside the raster are black and opaque.
    for (int64_t y = y0; y <= y1 && ok; ++y) {
        std::fill(red.begin(), red.end(), uint16_t(0));
        std::fill(green.begin(), green.end(), uint16_t(0));
        std::fill(blue.begin(), blue.end(), uint16_t(0));
        std::fill(alpha.begin(), alpha.end(), uint16_t(0xFFFF));
        if (y >= cy0 && y <= cy1 && cx0 <= cx1) {
            const uint8_t* p = raster.pixelAddress(int(cx0), int(y));
            for (int64_t x = cx0; x <= cx1; ++x, p += pixelSize) {
                const size_t i = size_t(x - x0);
                switch (pixelType) {
                case Pix::RGB8_: {
                    const auto* px = reinterpret_cast<const PixelRGB8*>(p);
                    red[i] = from8(px->r), green[i] = from8(px->g), blue[i] = from8(px->b);
                    break;
                }
                case Pix::RGBA8_: {
                    const auto* px = reinterpret_cast<const PixelRGBA8*>(p);
                    red[i] = from8(px->r), green[i] = from8(px->g), blue[i] = from8(px->b);
                    alpha[i] = from8(px->a);
                    break;
                }
                case Pix::A8_:
                    alpha[i] = from8(reinterpret_cast<const PixelA8*>(p)->a);
                    break;
                case Pix::RGB16_: {
                    const auto* px = reinterpret_cast<const PixelRGB16*>(p);
                    red[i] = from16(px->r), green[i] = from16(px->g), blue[i] = from16(px->b);
                    break;
                }
                case Pix::RGBA16_: {
                    const auto* px = reinterpret_cast<const PixelRGBA16*>(p);
                    red[i] = from16(px->r), green[i] = from16(px->g), blue[i] = from16(px->b);
                    alpha[i] = from16(px->a);
                    break;
                }
                case Pix::A16_:
                    alpha[i] = from16(reinterpret_cast<const PixelA16*>(p)->a);
                    break;
                default:
                    break;
                }
            }
        }
        const unsigned row = unsigned(y - y0);
        if (channels >= 3)
            ok = putrow(image, red.data(), row, 0) == int(width) && putrow(image, green.data(), row, 1) == int(width) &&
                 putrow(image, blue.data(), row, 2) == int(width);
        if (ok && (channels == 1 || channels == 4))
            ok = putrow(image, alpha.data(), row, unsigned(channels - 1)) == int(width);
    }
    // A row or the header that did not reach the disk fails the write and
    // leaves any earlier file in place.
    const bool closed = iclose(image) == 0;
    return ok && closed && save.commit();
}

bool initialiseSGIRasterFileIO()
{
    return RasterFileIOManager::instance()->registerFormat(SGIRasterFileIO());
}
