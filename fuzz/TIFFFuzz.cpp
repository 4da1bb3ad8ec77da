// TIFF files as the TIFF format reads them: the signature and layout test,
// the header query and reads of the whole picture into its natural type and
// into the other readable types, and of a shifted part. Only pictures of
// modest size are read, so a damaged size shows up as a refusal rather than
// as a large allocation.

#include "FuzzImageFormat.h"

#include "fileio/TIFFRasterFileIO.h"
#include "geometry/EnumParam.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <tiffio.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.tif";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;
    const SequenceFileName file(path);
    TIFFRasterFileIO tif;
    tif.isFormatFile(file, data, unsigned(size));

    int channels = 0, type = 0, depth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!tif.readInfo(file, channels, type, depth, x0, x1, y0, y1))
        return 0;
    if (x0 != 0 || y0 != 0 || x1 < 0 || y1 < 0)
        kvfuzz::fail("readInfo answered a window that does not start at the origin");
    const int64_t pixels = kvfuzz::windowPixels(x0, x1, y0, y1);
    if (pixels > kvfuzz::MAX_FUZZ_PIXELS)
        return 0;

    const int readable = tif.getReadPixelType(type == Pix::INVALID_ ? Pix::RGBA8_ : type);
    kvfuzz::readIntoEachType(tif, file, {readable, int(Pix::A16_), int(Pix::RGB8_)}, x0, x1, y0, y1, 0, 0);
    kvfuzz::readShiftedPart(tif, file, Pix::RGBA16_, x1, y1, 1, 1);
    return 0;
}

// Small files in the layouts the reader handles: the format's own writer
// (8, 10, 12 and 16 bits, compressed and not) and libtiff directly (LZW and
// deflate, tiles, planes, floats, white-is-zero, CMYK).
void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kvfuzz::setUp() + "/seed.tif";
    const SequenceFileName file(path);

    struct Own
    {
        int type;
        int bits;
        int compression;
    };
    for (const Own& own : {Own{Pix::RGB8_, 0, 2}, Own{Pix::RGBA16_, 0, 1}, Own{Pix::A8_, 0, 2},
                           Own{Pix::RGBA10_, 0, 1}, Own{Pix::RGB16_, 12, 2}}) {
        TIFFRasterFileIO tif;
        tif.setBitDepth(own.bits);
        if (auto* choice = dynamic_cast<EnumParam*>(tif.getParam(0)->param()))
            choice->setValue(own.compression);
        std::unique_ptr<Raster> raster(createRaster("seed", own.type, 0, 6, 0, 4, true));
        for (int y = 0; y <= 4; ++y)
            for (int x = 0; x <= 6; ++x)
                raster->setRGBA(x, y, float(x) / 6.0f, float(y) / 4.0f, 0.5f, float(x + y) / 10.0f);
        if (tif.writeRaster(file, *raster, 0, 6, 0, 4, MetadataMap()))
            seeds.push_back(kvfuzz::readAll(path));
    }

    struct Made
    {
        uint16_t samples, bits, format, photometric, planar, compression;
        bool tiled;
    };
    const Made made[] = {
        {3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, false},
        {4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE, false},
        {3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, true},
        {2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS, false},
        {4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, COMPRESSION_NONE, true},
        {1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_LZW, true},
    };
    const uint32_t width = 9, height = 6;
    for (const Made& m : made) {
        TIFF* out = TIFFOpen(path.c_str(), "w");
        if (!out)
            continue;
        TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, m.samples);
        TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, m.bits);
        TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, m.format);
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, m.photometric);
        TIFFSetField(out, TIFFTAG_PLANARCONFIG, m.planar);
        TIFFSetField(out, TIFFTAG_COMPRESSION, m.compression);
        const size_t bytes = m.bits / 8;
        const int planes = m.planar == PLANARCONFIG_SEPARATE ? m.samples : 1;
        const size_t pixelSamples = m.planar == PLANARCONFIG_SEPARATE ? 1 : m.samples;
        bool ok = true;
        if (m.tiled) {
            TIFFSetField(out, TIFFTAG_TILEWIDTH, uint32_t(16));
            TIFFSetField(out, TIFFTAG_TILELENGTH, uint32_t(16));
            std::vector<uint8_t> tile(16 * 16 * pixelSamples * bytes);
            for (size_t i = 0; i < tile.size(); ++i)
                tile[i] = uint8_t(i * 7);
            if (m.format == SAMPLEFORMAT_IEEEFP)
                for (size_t i = 0; i < tile.size() / 4; ++i) {
                    const float v = float(i % 11) / 10.0f;
                    std::memcpy(&tile[4 * i], &v, 4);
                }
            for (int plane = 0; plane < planes && ok; ++plane)
                ok = TIFFWriteTile(out, tile.data(), 0, 0, 0, uint16_t(plane)) > 0;
        } else {
            TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
            std::vector<uint8_t> row(width * pixelSamples * bytes);
            for (int plane = 0; plane < planes && ok; ++plane)
                for (uint32_t y = 0; y < height && ok; ++y) {
                    for (size_t i = 0; i < row.size(); ++i)
                        row[i] = uint8_t(i * 13 + y * 5 + size_t(plane));
                    ok = TIFFWriteScanline(out, row.data(), y, uint16_t(plane)) == 1;
                }
        }
        TIFFClose(out);
        if (ok)
            seeds.push_back(kvfuzz::readAll(path));
    }
}
