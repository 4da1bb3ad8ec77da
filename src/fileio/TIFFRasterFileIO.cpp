#include "fileio/TIFFRasterFileIO.h"

#include "fileio/FileRegion.h"
#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/RasterFileIOManager.h"
#include "fileio/RasterTypeCheck.h"
#include "fileio/RasterWindowCheck.h"
#include "fileio/SafeFileReplace.h"
#include "fileio/TIFFHandle.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/SequenceFileName.h"

#include <fcntl.h>

#include <tiffio.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// The most samples per pixel a file may declare, and the largest decoded
// band (a strip or a row of tiles) we allocate.
constexpr uint32_t MAX_SAMPLES = 16;
constexpr uint64_t MAX_BAND_BYTES = uint64_t(1) << 30;
// Pixels a byte of coded data may hold at best (zstd keeps a flat block of
// 128 KiB to a few bytes, and a pixel takes at least a byte).
constexpr uint64_t MAX_CODED_PIXELS_PER_BYTE = uint64_t(1) << 15;

// What a file says about its pixels, and what readInfo makes of it.
struct Layout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = 0xffff;
    uint16_t planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
    // Bytes of one sample once unpacked: 10- and 12-bit samples are widened
    // to 16 bits.
    int sampleBytes = 1;
    int channels = RasterFileIO::CHANNELS_UNSUPPORTED;
    int pixelType = Pix::INVALID_;
};

bool acceptedSamples(uint16_t sampleFormat, uint16_t bits)
{
    if (sampleFormat == SAMPLEFORMAT_UINT)
        return bits == 8 || bits == 10 || bits == 12 || bits == 16;
    return sampleFormat == SAMPLEFORMAT_IEEEFP && bits == 32;
}

// Reads the tags and classifies the picture. False when the sample format
// is not accepted or the picture cannot be a raster.
bool readLayout(TIFF* tif, Layout& layout)
{
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &layout.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &layout.planar);
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &layout.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &layout.height))
        return false;
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &layout.photometric))
        layout.photometric = 0xffff;
    layout.tiled = TIFFIsTiled(tif) != 0;

    if (!acceptedSamples(layout.sampleFormat, layout.bits))
        return false;
    if (layout.samples < 1 || layout.samples > MAX_SAMPLES)
        return false;
    // The claim is held against the file before anything is sized from it.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const uint64_t maxPixelsPerByte = compression == COMPRESSION_NONE ? 8 : MAX_CODED_PIXELS_PER_BYTE;
    struct stat status;
    if (::fstat(TIFFFileno(tif), &status) != 0 || status.st_size < 0 ||
        !pictureClaimPlausible(layout.width, layout.height, uint64_t(status.st_size), maxPixelsPerByte))
        return false;
    layout.sampleBytes = layout.bits == 8 ? 1 : layout.bits == 32 ? 4 : 2;

    const int bits = layout.bits;
    const int samples = layout.samples;
    switch (layout.photometric) {
    case PHOTOMETRIC_RGB:
        if (samples == 1) {
            layout.channels = RasterFileIO::CHANNELS_SINGLE;
            layout.pixelType = Pix::typeFromChannels(1, bits);
        } else if (samples == 3) {
            layout.channels = RasterFileIO::CHANNELS_RGB;
            layout.pixelType = Pix::typeFromChannels(3, bits);
        } else if (samples == 4) {
            layout.channels = RasterFileIO::CHANNELS_RGBA;
            layout.pixelType = Pix::typeFromChannels(4, bits);
        } else {
            layout.channels = RasterFileIO::CHANNELS_UNSUPPORTED;
            layout.pixelType = Pix::INVALID_;
        }
        break;
    case PHOTOMETRIC_SEPARATED:
        layout.channels = samples == 4 ? RasterFileIO::CHANNELS_RGB : RasterFileIO::CHANNELS_UNSUPPORTED;
        layout.pixelType = samples == 4 ? Pix::typeFromChannels(3, bits) : Pix::INVALID_;
        break;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        if (samples == 2) {
            layout.channels = RasterFileIO::CHANNELS_RGBA;
            layout.pixelType = Pix::typeFromChannels(4, bits);
        } else {
            layout.channels = RasterFileIO::CHANNELS_SINGLE;
            layout.pixelType = Pix::typeFromChannels(1, bits);
        }
        break;
    default:
        layout.channels = RasterFileIO::CHANNELS_UNSUPPORTED;
        layout.pixelType = Pix::INVALID_;
        break;
    }
    return true;
}

// Bytes of a packed run of count samples (rows of a strip or tile start on a
// byte boundary).
uint64_t packedBytes(uint64_t count, int bits)
{
    return (count * uint64_t(bits) + 7) / 8;
}

// Copies count samples from a packed libtiff row (starting at sample
// srcFirst) into an unpacked band row (starting at dstFirst, every dstStep
// samples), widening 10- and 12-bit samples to 16 bits.
void unpackSamples(const uint8_t* src, uint64_t srcFirst, uint8_t* dst, uint64_t dstFirst, uint64_t dstStep,
                   uint64_t count, int bits)
{
    switch (bits) {
    case 8:
        for (uint64_t i = 0; i < count; ++i)
            dst[dstFirst + i * dstStep] = src[srcFirst + i];
        break;
    case 16: {
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        for (uint64_t i = 0; i < count; ++i)
            std::memcpy(&d[dstFirst + i * dstStep], src + 2 * (srcFirst + i), 2);
        break;
    }
    case 32: {
        float* d = reinterpret_cast<float*>(dst);
        for (uint64_t i = 0; i < count; ++i)
            std::memcpy(&d[dstFirst + i * dstStep], src + 4 * (srcFirst + i), 4);
        break;
    }
    default: { // 10 or 12 bits, most significant bit first
        uint16_t* d = reinterpret_cast<uint16_t*>(dst);
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t bit = (srcFirst + i) * uint64_t(bits);
            uint32_t v = 0;
            for (int k = 0; k < bits; ++k) {
                const uint64_t b = bit + uint64_t(k);
                v = (v << 1) | ((src[b >> 3] >> (7 - (b & 7))) & 1u);
            }
            d[dstFirst + i * dstStep] = uint16_t((v << (16 - bits)) | (v >> (2 * bits - 16)));
        }
        break;
    }
    }
}

// Decodes stored rows firstRow..firstRow+rows-1 into band: unpacked,
// interleaved rows of width x samples samples. False when libtiff fails or
// delivers less than the rows need.
class BandDecoder
{
public:
    BandDecoder(TIFF* tif, const Layout& layout)
        : tif_(tif)
        , layout_(layout)
    {
    }

    // Rows per strip or tile; 0 when the file's layout is unusable.
    uint32_t bandRows() const
    {
        uint32_t rows = 0;
        if (layout_.tiled) {
            uint32_t tileWidth = 0;
            if (!TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif_, TIFFTAG_TILELENGTH, &rows) ||
                tileWidth == 0)
                return 0;
        } else if (TIFFNumberOfStrips(tif_) <= 1) {
            rows = layout_.height;
        } else if (!TIFFGetField(tif_, TIFFTAG_ROWSPERSTRIP, &rows)) {
            rows = TIFFDefaultStripSize(tif_, 0);
        }
        return std::clamp<uint32_t>(rows, 1, layout_.height);
    }

    uint64_t bandRowSamples() const { return uint64_t(layout_.width) * layout_.samples; }

    bool decode(uint32_t firstRow, uint32_t rows, std::vector<uint8_t>& band)
    {
        const uint64_t rowBytes = bandRowSamples() * uint64_t(layout_.sampleBytes);
        band.resize(size_t(rowBytes * rows));
        return layout_.tiled ? decodeTiles(firstRow, rows, band.data(), rowBytes)
                             : decodeStrip(firstRow, rows, band.data(), rowBytes);
    }

private:
    bool decodeStrip(uint32_t firstRow, uint32_t rows, uint8_t* band, uint64_t rowBytes)
    {
        const bool contiguous = layout_.planar == PLANARCONFIG_CONTIG;
        const int planes = contiguous ? 1 : layout_.samples;
        const uint64_t planeSamples = contiguous ? bandRowSamples() : layout_.width;
        const uint64_t planeRowBytes = packedBytes(planeSamples, layout_.bits);
        const uint64_t wanted = planeRowBytes * rows;
        const bool direct = contiguous && planeRowBytes == rowBytes;
        for (int plane = 0; plane < planes; ++plane) {
            const uint32_t strip = TIFFComputeStrip(tif_, firstRow, uint16_t(plane));
            if (strip >= TIFFNumberOfStrips(tif_))
                return false;
            uint8_t* target = band;
            if (!direct) {
                scratch_.resize(size_t(wanted));
                target = scratch_.data();
            }
            if (TIFFReadEncodedStrip(tif_, strip, target, tmsize_t(wanted)) != tmsize_t(wanted))
                return false;
            if (direct)
                continue;
            for (uint32_t r = 0; r < rows; ++r)
                unpackSamples(target + r * planeRowBytes, 0, band + r * rowBytes, uint64_t(plane), uint64_t(planes),
                              planeSamples, layout_.bits);
        }
        return true;
    }

    bool decodeTiles(uint32_t firstRow, uint32_t rows, uint8_t* band, uint64_t rowBytes)
    {
        uint32_t tileWidth = 0, tileLength = 0;
        TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif_, TIFFTAG_TILELENGTH, &tileLength);
        const bool contiguous = layout_.planar == PLANARCONFIG_CONTIG;
        const int planes = contiguous ? 1 : layout_.samples;
        const uint64_t pixelSamples = contiguous ? layout_.samples : 1;
        const uint64_t tileRowBytes = packedBytes(uint64_t(tileWidth) * pixelSamples, layout_.bits);
        const uint64_t wanted = tileRowBytes * tileLength;
        if (wanted == 0 || wanted > MAX_BAND_BYTES || rows > tileLength)
            return false;
        scratch_.resize(size_t(wanted));
        for (uint64_t x = 0; x < layout_.width; x += tileWidth) {
            const uint64_t columns = std::min<uint64_t>(tileWidth, layout_.width - x);
            for (int plane = 0; plane < planes; ++plane) {
                const uint32_t tile = TIFFComputeTile(tif_, uint32_t(x), firstRow, 0, uint16_t(plane));
                if (tile >= TIFFNumberOfTiles(tif_))
                    return false;
                if (TIFFReadEncodedTile(tif_, tile, scratch_.data(), tmsize_t(wanted)) != tmsize_t(wanted))
                    return false;
                // Interleaved tiles fill whole pixels; a plane fills every
                // samples-th sample.
                const uint64_t first = x * layout_.samples + uint64_t(plane);
                for (uint32_t r = 0; r < rows; ++r)
                    unpackSamples(scratch_.data() + r * tileRowBytes, 0, band + r * rowBytes, first,
                                  uint64_t(planes), columns * pixelSamples, layout_.bits);
            }
        }
        return true;
    }

    TIFF* tif_;
    const Layout& layout_;
    std::vector<uint8_t> scratch_;
};

// One sample converted to an 8-bit (MAX 255) or 16-bit (MAX 65535) code by
// photometric interpretation: white-is-zero inverts, black-is-zero and RGB
// keep. Floats are scaled by 255.9 or 65535.9, clamped and truncated.
template <uint32_t MAX>
inline uint32_t convertSample(uint8_t v, bool invert)
{
    const uint32_t s = invert ? 255u - v : v;
    return MAX == 255 ? s : s * 257u;
}

template <uint32_t MAX>
inline uint32_t convertSample(uint16_t v, bool invert)
{
    const uint32_t s = invert ? 65535u - v : v;
    return MAX == 255 ? s >> 8 : s;
}

template <uint32_t MAX>
inline uint32_t truncateClamped(double v)
{
    if (!(v > 0.0))
        return 0; // also NaN
    return v >= double(MAX) ? MAX : uint32_t(v);
}

template <uint32_t MAX>
inline uint32_t convertSample(float v, bool invert)
{
    const float scale = MAX == 255 ? 255.9f : 65535.9f;
    const float s = invert ? (1.0f - v) * scale : v * scale;
    return truncateClamped<MAX>(double(s));
}

// A CMYK sample with its K, to an 8- or 16-bit code.
template <uint32_t MAX>
inline uint32_t convertSeparated(uint8_t v, uint8_t k)
{
    const uint32_t p = (255u - v) * (255u - k);
    return MAX == 255 ? p >> 8 : p;
}

template <uint32_t MAX>
inline uint32_t convertSeparated(uint16_t v, uint16_t k)
{
    const uint64_t p = uint64_t(65535u - v) * uint64_t(65535u - k);
    return uint32_t(MAX == 255 ? p >> 24 : p >> 16);
}

template <uint32_t MAX>
inline uint32_t convertSeparated(float v, float k)
{
    const double scale = double(MAX == 255 ? 255.9f : 65535.9f);
    return truncateClamped<MAX>((1.0 - double(v)) * (1.0 - double(k)) * scale);
}

// The four channels of one file pixel as codes of the raster's depth.
struct Codes
{
    uint32_t r, g, b, a;
    bool hasAlpha;
};

template <uint32_t MAX, class S>
inline Codes convertPixel(const S* p, int samples, uint16_t photometric)
{
    Codes c;
    if (photometric == PHOTOMETRIC_SEPARATED) {
        const S k = p[3];
        c.r = convertSeparated<MAX>(p[0], k);
        c.g = convertSeparated<MAX>(p[1], k);
        c.b = convertSeparated<MAX>(p[2], k);
        c.a = MAX;
        c.hasAlpha = false;
        return c;
    }
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
    switch (samples) {
    case 1:
        c.r = c.g = c.b = c.a = convertSample<MAX>(p[0], invert);
        c.hasAlpha = true;
        break;
    case 2:
        c.r = c.g = c.b = convertSample<MAX>(p[0], invert);
        c.a = convertSample<MAX>(p[1], invert);
        c.hasAlpha = true;
        break;
    case 3:
        c.r = convertSample<MAX>(p[0], invert);
        c.g = convertSample<MAX>(p[1], invert);
        c.b = convertSample<MAX>(p[2], invert);
        c.a = MAX;
        c.hasAlpha = false;
        break;
    default: // four or more: the first four
        c.r = convertSample<MAX>(p[0], invert);
        c.g = convertSample<MAX>(p[1], invert);
        c.b = convertSample<MAX>(p[2], invert);
        c.a = convertSample<MAX>(p[3], invert);
        c.hasAlpha = true;
        break;
    }
    return c;
}

template <class Pixel>
inline void storePixel(Pixel& out, const Codes& c)
{
    using Channel = typename Pixel::Channel;
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA) {
        out.a = c.hasAlpha ? Channel(c.a)
                           : Pix::averageOfThree(Channel(c.r), Channel(c.g), Channel(c.b));
    } else {
        out.r = Channel(c.r);
        out.g = Channel(c.g);
        out.b = Channel(c.b);
        if constexpr (Pixel::LAYOUT == PixelLayout::RGBA)
            out.a = Channel(c.a);
    }
}

// Converts count pixels of one band row (unpacked samples of type S) into
// consecutive raster pixels.
template <class Pixel, class S>
void convertRow(const uint8_t* bandRow, uint64_t firstPixel, uint32_t count, const Layout& layout, uint8_t* out)
{
    const S* samples = reinterpret_cast<const S*>(bandRow) + firstPixel * layout.samples;
    Pixel* pixels = reinterpret_cast<Pixel*>(out);
    for (uint32_t i = 0; i < count; ++i, samples += layout.samples)
        storePixel(pixels[i], convertPixel<Pixel::MAX>(samples, layout.samples, layout.photometric));
}

template <class Pixel>
void convertRowOf(const uint8_t* bandRow, uint64_t firstPixel, uint32_t count, const Layout& layout, uint8_t* out)
{
    if (layout.sampleBytes == 1)
        convertRow<Pixel, uint8_t>(bandRow, firstPixel, count, layout, out);
    else if (layout.sampleBytes == 2)
        convertRow<Pixel, uint16_t>(bandRow, firstPixel, count, layout, out);
    else
        convertRow<Pixel, float>(bandRow, firstPixel, count, layout, out);
}

using RowConverter = void (*)(const uint8_t*, uint64_t, uint32_t, const Layout&, uint8_t*);

// Samples that already are the raster's pixels (black-is-zero or RGB, one
// sample a channel, the raster's depth, no padding byte): a plain copy.
template <int BYTES>
void copyRow(const uint8_t* bandRow, uint64_t firstPixel, uint32_t count, const Layout& layout, uint8_t* out)
{
    const uint64_t pixelBytes = uint64_t(layout.samples) * BYTES;
    std::memcpy(out, bandRow + firstPixel * pixelBytes, size_t(count * pixelBytes));
}

RowConverter rowCopierFor(int pixelType, const Layout& layout)
{
    if (layout.photometric != PHOTOMETRIC_MINISBLACK && layout.photometric != PHOTOMETRIC_RGB)
        return nullptr;
    if (pixelType == Pix::RGB8_ || layout.samples != Pix::numChannels(pixelType))
        return nullptr;
    const int bits = Pix::bitsPerChannel(pixelType);
    if (bits == 8 && layout.sampleBytes == 1)
        return copyRow<1>;
    if (bits == 16 && layout.sampleBytes == 2)
        return copyRow<2>;
    return nullptr;
}

RowConverter rowConverterFor(int pixelType)
{
    switch (pixelType) {
    case Pix::RGB8_:
        return convertRowOf<PixelRGB8>;
    case Pix::RGBA8_:
        return convertRowOf<PixelRGBA8>;
    case Pix::A8_:
        return convertRowOf<PixelA8>;
    case Pix::RGB16_:
        return convertRowOf<PixelRGB16>;
    case Pix::RGBA16_:
        return convertRowOf<PixelRGBA16>;
    case Pix::A16_:
        return convertRowOf<PixelA16>;
    default:
        return nullptr;
    }
}

// --- Writing ---

// A raster channel value (of the raster's own depth) as a sample of bits.
inline uint32_t sampleFrom8(uint32_t v, int bits)
{
    return bits <= 8 ? v >> (8 - bits) : (v * 257u) >> (16 - bits);
}

inline uint32_t sampleFrom16(uint32_t v, int bits)
{
    return v >> (16 - bits);
}

inline uint32_t sampleFrom10(uint32_t f, int bits)
{
    return bits <= 8 ? f >> (10 - bits) : ((f << 6) + (f >> 4)) >> (16 - bits);
}

// The samples of count consecutive raster pixels (from p on), as 8- to
// 16-bit values, into out.
void rasterSamples(const uint8_t* p, int type, int64_t count, int bits, uint32_t* out)
{
    switch (type) {
    case Pix::RGB8_:
        for (int64_t i = 0; i < count; ++i, p += 4, out += 3)
            for (int c = 0; c < 3; ++c)
                out[c] = sampleFrom8(p[c], bits);
        break;
    case Pix::RGBA8_:
        for (int64_t i = 0; i < count * 4; ++i)
            out[i] = sampleFrom8(p[i], bits);
        break;
    case Pix::A8_:
        for (int64_t i = 0; i < count; ++i)
            out[i] = sampleFrom8(p[i], bits);
        break;
    case Pix::RGB16_:
    case Pix::RGBA16_:
    case Pix::A16_: {
        const int64_t n = count * Pix::numChannels(type);
        for (int64_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            out[i] = sampleFrom16(v, bits);
        }
        break;
    }
    case Pix::RGB10_:
    case Pix::RGBA10_: {
        const bool alpha = type == Pix::RGBA10_;
        for (int64_t i = 0; i < count; ++i, p += 4) {
            uint32_t word;
            std::memcpy(&word, p, 4);
            *out++ = sampleFrom10(word >> 22, bits);
            *out++ = sampleFrom10((word >> 12) & 1023u, bits);
            *out++ = sampleFrom10((word >> 2) & 1023u, bits);
            if (alpha)
                *out++ = sampleFrom10((word & 3u) * 341u, bits);
        }
        break;
    }
    default:
        break;
    }
}

bool writableType(int type)
{
    switch (type) {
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

// Packs a row of samples of bits each (8, 16 or, most significant bit
// first, anything between) into the scan-line buffer.
void packRow(const std::vector<uint32_t>& samples, int bits, std::vector<uint8_t>& line)
{
    if (bits == 8) {
        for (size_t i = 0; i < samples.size(); ++i)
            line[i] = uint8_t(samples[i]);
    } else if (bits == 16) {
        for (size_t i = 0; i < samples.size(); ++i) {
            const uint16_t v = uint16_t(samples[i]);
            std::memcpy(&line[2 * i], &v, 2);
        }
    } else {
        std::fill(line.begin(), line.end(), 0);
        uint64_t bit = 0;
        for (uint32_t v : samples) {
            for (int k = bits - 1; k >= 0; --k, ++bit) {
                if ((v >> k) & 1u)
                    line[bit >> 3] |= uint8_t(0x80u >> (bit & 7));
            }
        }
    }
}

} // namespace

TIFFRasterFileIO::TIFFRasterFileIO()
    : RasterFileIO(1)
{
    defineParam(0, "Compression", OnOffAutoEnumParam(OnOffAutoEnumParam::Auto), false, true);
}

TIFFRasterFileIO::TIFFRasterFileIO(const TIFFRasterFileIO& other) = default;

TIFFRasterFileIO::~TIFFRasterFileIO() = default;

RasterFileIO* TIFFRasterFileIO::clone() const
{
    return new TIFFRasterFileIO(*this);
}

std::string TIFFRasterFileIO::getName() const
{
    return "TIF";
}

std::string TIFFRasterFileIO::getDescription() const
{
    return "Tag Image File Format";
}

std::string TIFFRasterFileIO::getExtension() const
{
    return "tiff";
}

bool TIFFRasterFileIO::canReadPixelType(int pixelType) const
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

bool TIFFRasterFileIO::canWritePixelType(int pixelType) const
{
    return canReadPixelType(pixelType);
}

bool TIFFRasterFileIO::supportsBitDepth(int bits) const
{
    return bits == 8 || bits == 12 || bits == 16;
}

bool TIFFRasterFileIO::isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const
{
    if (header && headerBytes >= 4) {
        const bool bigEndian = header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42;
        const bool littleEndian = header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0;
        if (!bigEndian && !littleEndian)
            return false;
    }
    TIFFHandle handle;
    if (!handle.open(osPath(file), "r"))
        return false;
    uint16_t samples = 1, bits = 1, photometric = 0;
    TIFFGetFieldDefaulted(handle.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(handle.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    if (!TIFFGetField(handle.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        return false;
    switch (photometric) {
    case PHOTOMETRIC_RGB:
        return Pix::typeFromChannels(samples, bits) != Pix::INVALID_;
    case PHOTOMETRIC_SEPARATED:
        return samples == 4 && Pix::typeFromChannels(3, bits) != Pix::INVALID_;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        return Pix::typeFromChannels(samples == 2 ? 3 : 1, bits) != Pix::INVALID_;
    default:
        return false;
    }
}

uint64_t TIFFRasterFileIO::maxPixelsPerByte() const
{
    // The best coder libtiff may hold; readInfo holds uncompressed files to
    // a tighter ratio.
    return MAX_CODED_PIXELS_PER_BYTE;
}

bool TIFFRasterFileIO::readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                                int& x1, int& y0, int& y1)
{
    TIFFHandle handle;
    if (!handle.open(osPath(file), "r"))
        return false;
    Layout layout;
    if (!readLayout(handle.get(), layout))
        return false;
    channels = layout.channels;
    pixelType = layout.pixelType;
    bitDepth = layout.sampleBytes;
    x0 = 0;
    x1 = int(layout.width - 1);
    y0 = 0;
    y1 = int(layout.height - 1);
    return true;
}

bool TIFFRasterFileIO::readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1,
                                  int fileX, int fileY)
{
    RowConverter convert = rowConverterFor(raster.pixelType());
    if (!acceptRasterType(convert != nullptr))
        return false;
    if (!rasterWindowInside(raster, x0, x1, y0, y1))
        return false;

    TIFFHandle handle;
    if (!handle.open(osPath(file), "r"))
        return false;
    TIFF* tif = handle.get();
    Layout layout;
    if (!readLayout(tif, layout) || layout.pixelType == Pix::INVALID_)
        return false;
    if (layout.planar != PLANARCONFIG_CONTIG && layout.planar != PLANARCONFIG_SEPARATE)
        return false;
    if (const RowConverter copy = rowCopierFor(raster.pixelType(), layout))
        convert = copy;

    // The region in image coordinates (rows counted upwards), clipped.
    const auto [xmin, xmax, ymin, ymax] =
        FileRegion::clip(x0, x1, y0, y1, fileX, fileY, 0, int64_t(layout.width) - 1, 0, int64_t(layout.height) - 1);
    if (xmin > xmax || ymin > ymax)
        return false;
    // Where the clipped region lands: its first column and row on x0, y0,
    // however much of the region lay left of or below the picture.
    const int64_t rasterX = x0;
    const int64_t rasterY = y0;

    BandDecoder decoder(tif, layout);
    const uint32_t rowsPerBand = decoder.bandRows();
    const uint64_t rowBytes = decoder.bandRowSamples() * uint64_t(layout.sampleBytes);
    if (rowsPerBand == 0 || rowBytes * rowsPerBand > MAX_BAND_BYTES)
        return false;

    // Stored rows run from the top of the picture down.
    const uint32_t firstStored = uint32_t(int64_t(layout.height) - 1 - ymax);
    const uint32_t lastStored = uint32_t(int64_t(layout.height) - 1 - ymin);
    std::vector<uint8_t> band;
    for (uint32_t bandStart = firstStored - firstStored % rowsPerBand; bandStart <= lastStored;) {
        const uint32_t rows = std::min(rowsPerBand, layout.height - bandStart);
        if (!decoder.decode(bandStart, rows, band) || handle.failed())
            return false;
        const uint32_t from = std::max(bandStart, firstStored);
        const uint32_t to = std::min(bandStart + rows - 1, lastStored);
        for (uint32_t stored = from; stored <= to; ++stored) {
            const int64_t y = int64_t(layout.height) - 1 - stored;
            uint8_t* out = raster.pixelAddress(int(rasterX), int(rasterY + (y - ymin)));
            convert(band.data() + (stored - bandStart) * rowBytes, uint64_t(xmin), uint32_t(xmax - xmin + 1), layout,
                    out);
        }
        if (uint64_t(bandStart) + rows > lastStored)
            break;
        bandStart += rows;
    }
    return handle.close();
}

bool TIFFRasterFileIO::writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                                   const MetadataMap&)
{
    const int type = raster.pixelType();
    if (!writableType(type) || !raster.hasPixels() || x0 > x1 || y0 > y1)
        return false;
    const int64_t width = int64_t(x1) - x0 + 1;
    const int64_t height = int64_t(y1) - y0 + 1;
    if (width > Raster::MAX_SIDE || height > Raster::MAX_SIDE)
        return false;
    // The part of the window the raster holds; the rest is written as zeros.
    const Extents& e = raster.extents();
    const int cx0 = std::max(x0, e.x0), cx1 = std::min(x1, e.x1);
    const int cy0 = std::max(y0, e.y0), cy1 = std::min(y1, e.y1);
    if (cx0 > cx1 || cy0 > cy1)
        return false;

    const int bits = bitDepth_ != 0 ? bitDepth_ : Pix::bitsPerChannel(type);
    int compressionChoice = OnOffAutoEnumParam::Auto;
    if (const RasterFileIOParam* param = getParam(0)) {
        if (const auto* choice = dynamic_cast<const EnumParam*>(param->param()))
            choice->getValue(compressionChoice);
    }
    const uint16_t compression = compressionChoice == OnOffAutoEnumParam::Off ? COMPRESSION_NONE : COMPRESSION_PACKBITS;
    const int samples = Pix::numChannels(type);

    SafeFileReplace save(osPath(file));
    TIFFHandle handle;
    if (save.descriptor() < 0 || !handle.openDescriptor(::fcntl(save.descriptor(), F_DUPFD_CLOEXEC, 0), save.tempPath(), "w"))
        return false;
    TIFF* tif = handle.get();
    const std::string description = file.getPath(SFN_BASE_NAME | SFN_FRAME | SFN_EXTENSION);
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str()) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_MINSAMPLEVALUE, uint16_t(0)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_MAXSAMPLEVALUE, uint16_t((1u << bits) - 1u)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB)) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) == 1;
    if (ok && samples == 4) {
        // The fourth sample is the picture's alpha, not an unnamed extra.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra) == 1;
    }
    if (!ok) {
        handle.close();
        return false;
    }

    std::vector<uint32_t> rowSamples(size_t(width * samples), 0);
    std::vector<uint8_t> line(size_t(packedBytes(uint64_t(width * samples), bits)), 0);
    const bool partial = cx0 != x0 || cx1 != x1;
    for (int64_t stored = 0; stored < height && ok; ++stored) {
        const int64_t y = int64_t(y1) - stored;
        if (y >= cy0 && y <= cy1) {
            if (partial)
                std::fill(rowSamples.begin(), rowSamples.end(), 0);
            rasterSamples(raster.pixelAddress(cx0, int(y)), type, int64_t(cx1) - cx0 + 1, bits,
                          rowSamples.data() + (int64_t(cx0) - x0) * samples);
        } else {
            std::fill(rowSamples.begin(), rowSamples.end(), 0);
        }
        packRow(rowSamples, bits, line);
        ok = TIFFWriteScanline(tif, line.data(), uint32_t(stored), 0) == 1 && !handle.failed();
    }
    if (!handle.close() || !ok)
        return false;
    return save.commit();
}

bool initialiseTIFFRasterFileIO()
{
    TIFFRasterFileIO format;
    return RasterFileIOManager::instance()->registerFormat(format);
}
