#pragma once

#include "fileio/RasterFileIO.h"

#include <cstdio>

// JPEG files through libjpeg (the version-62 interface): greyscale and YCbCr
// files are read, baseline JFIF files of 8 bits per sample written (YCbCr
// for colour rasters, greyscale for alpha-only rasters; alpha is never
// stored, 16-bit rasters keep their high bytes). The library converts the
// colours; rows are copied between its row buffer and the raster. EXIF tags
// are offered as metadata through libexif, keyed by tag name ("Make").
//
// A fatal library error prints one line "JPEGRasterFileIO error: <text>" on
// the standard error stream and fails the operation.
class JPEGRasterFileIO : public RasterFileIO
{
public:
    JPEGRasterFileIO();
    JPEGRasterFileIO(const JPEGRasterFileIO& other) = default;

    RasterFileIO* clone() const override;
    std::string getName() const override { return "JPG"; }
    std::string getDescription() const override { return "Joint Photographic Experts Group"; }
    std::string getExtension() const override { return "jpg"; }

    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    uint64_t maxPixelsPerByte() const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
    // Decodes the file once, placing each row as it comes: the same result
    // as the base form, in the memory of the raster and one row.
    bool readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect) override;
    using RasterFileIO::writeRaster;
    // The window must lie inside the raster; otherwise nothing is written.
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;

    // True for "filename" and every EXIF tag name.
    bool hasMetadata(const std::string& key) const override;
    int getMetadata(const SequenceFileName& file, MetadataMap& metadata) override;
    // The base keys and the name of every tag that some EXIF IFD records,
    // without the pointer tags (names holding "IFD").
    MetadataMap getMetadataKeys() const override;

    // Where the error lines and the library's warnings go: the standard
    // error stream unless a caller (a fuzzing run) chooses another. Any
    // thread.
    static void setMessageStream(FILE* stream);
};

// Registers the format with RasterFileIOManager; the manager's result.
bool initialiseJPEGRasterFileIO();
