#pragma once

#include "fileio/RasterFileIO.h"

// The Silicon Graphics image format: one to four channels of 8 or 16 bits,
// rows stored verbatim or run-length encoded. Reads both byte orders and
// 8- and 16-bit files into the 8-, 10- and 16-bit raster types; writes the
// 8- and 16-bit types big-endian. Parameter 0, "Compression" (On, Off,
// Auto), chooses verbatim rows for Off and run-length rows otherwise.
class SGIRasterFileIO : public RasterFileIO
{
public:
    SGIRasterFileIO();
    SGIRasterFileIO(const SGIRasterFileIO& other);

    RasterFileIO* clone() const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::string getExtension() const override;

    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;
    // 8 or 16.
    bool supportsBitDepth(int bits) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
    using RasterFileIO::writeRaster;
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;
    // Samples the file row by row, nearest neighbour, into a centred block
    // of the raster counted from the raster's own origin; without reading
    // the whole picture first.
    bool readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect) override;
};

// Registers the SGI format with the image-format manager.
bool initialiseSGIRasterFileIO();
