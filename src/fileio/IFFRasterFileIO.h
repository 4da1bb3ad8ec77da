#pragma once

#include "fileio/RasterFileIO.h"

// Maya IFF: a chunk file ("FOR4" groups, 4-byte aligned) holding a "TBHD"
// image header and a "TBMP" group of "RGBA" tiles of 8-bit, 16-bit or float
// samples, one to four channels, run-length encoded or plain. Read only.
class IFFRasterFileIO : public RasterFileIO
{
public:
    IFFRasterFileIO();
    IFFRasterFileIO(const IFFRasterFileIO& other) = default;

    RasterFileIO* clone() const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::string getExtension() const override;

    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    uint64_t maxPixelsPerByte() const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    // A damaged tile stops the reading: the tiles read before it stay in the
    // raster and the answer is still true.
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
};

// Registers the Maya IFF format with the image-format manager.
bool initialiseIFFRasterFileIO();
