#pragma once

#include "fileio/RasterFileIO.h"

// Radiance RGBE pictures (".hdr"), read only, into float rasters: the text
// header, the resolution line and flat or run-length encoded scan lines of
// red, green, blue mantissas with a shared exponent. Values are taken as
// stored; EXPOSURE= is not applied.
class HDRRasterFileIO : public RasterFileIO
{
public:
    HDRRasterFileIO();
    HDRRasterFileIO(const HDRRasterFileIO& other) = default;

    RasterFileIO* clone() const override;
    std::string getName() const override { return "HDR"; }
    std::string getDescription() const override { return "High Dynamic Range Format"; }
    std::string getExtension() const override { return "hdr"; }

    bool canReadPixelType(int pixelType) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    uint64_t maxPixelsPerByte() const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
};

// Registers the format with RasterFileIOManager; the manager's result.
bool initialiseHDRRasterFileIO();
