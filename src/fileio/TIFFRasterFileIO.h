#pragma once

#include "fileio/RasterFileIO.h"

#include <string>

// TIFF files through libtiff. Reads 8-, 10-, 12- and 16-bit integer and
// 32-bit float samples of grey, RGB and CMYK pictures, striped or tiled,
// interleaved or planar, into 8- and 16-bit rasters; writes 8-, 10- and
// 16-bit rasters as one strip per row at 8, 12 or 16 bits (or the raster's
// own depth), PackBits compressed unless the "Compression" parameter is
// "Off". libtiff's messages about a file are kept to that file's handle and
// printed only when RASTERFILEIO_TIFF_SHOW_ERRORS is set.
class TIFFRasterFileIO : public RasterFileIO
{
public:
    TIFFRasterFileIO();
    TIFFRasterFileIO(const TIFFRasterFileIO& other);
    ~TIFFRasterFileIO() override;

    RasterFileIO* clone() const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::string getExtension() const override;

    // RGB8, RGBA8, A8, RGB16, RGBA16, A16 and the groups ANY, ANY8, ANY16.
    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;
    // 8, 12 and 16.
    bool supportsBitDepth(int bits) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    // Bit depth is the bytes per sample (1, 2 or 4); the window starts at
    // (0, 0). False for files libtiff cannot open, sample formats other than
    // unsigned integers of 8, 10, 12 or 16 bits or 32-bit floats, and
    // pictures larger than a raster may be.
    uint64_t maxPixelsPerByte() const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;

    using RasterFileIO::readRaster;
    // False when the file cannot be opened, is not one readInfo gives a
    // pixel type for, the region misses the picture, the raster is of a type
    // this format does not read, the window is not inside the raster, or
    // libtiff fails to decode a strip or tile the region needs.
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;

    using RasterFileIO::writeRaster;
    // Writes the window (rows of it outside the raster as zeros) through a
    // temporary file; false when the raster type is not writable, the window
    // misses the raster, or libtiff fails at any step (an earlier file of
    // that name is then left as it was). The metadata map is not used.
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;
};

// Registers the format with the image-format manager; the manager's answer.
bool initialiseTIFFRasterFileIO();
