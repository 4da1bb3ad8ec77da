#pragma once

#include "fileio/DPXFileHeader.h"
#include "fileio/RasterFileIO.h"

// DPX images (SMPTE 268M, header "V2.0"): 8-, 10-, 12- and 16-bit RGB,
// RGBA, luminance and alpha in either byte order, with an optional 1-bit
// alpha element ("dpx+a"), read into the 8-, 10- and 16-bit raster types;
// written big-endian at the raster's own depth, or with the header of
// another DPX file handed over as the "fileHeader" metadata.
//
// Readers check every size and offset against the file before allocating;
// writers go through a temporary file that replaces the target only once
// complete.
class DPXRasterFileIO : public RasterFileIO
{
public:
    using FileHeader = DPXFileHeader;

    DPXRasterFileIO();

    RasterFileIO* clone() const override { return new DPXRasterFileIO(*this); }
    std::string getName() const override { return "DPX"; }
    std::string getDescription() const override { return "DPX File Format"; }
    std::string getExtension() const override { return "dpx"; }

    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;
    bool supportsBitDepth(int bits) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    uint64_t maxPixelsPerByte() const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
    using RasterFileIO::writeRaster;
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;

    bool hasMetadata(const std::string& key) const override;
    int getMetadata(const SequenceFileName& file, MetadataMap& metadata) override;
    MetadataMap getMetadataKeys() const override;

    // The direct-I/O preference as the main window applies it: when set, a
    // failed open is tried once more. Safe to call from any thread.
    static void setDirectIO(bool on);
    static bool directIO();

    // Components per pixel of an element descriptor: 1 for 4 and 6, 3 for 50
    // and 53, 4 for 51 and 52, 0 for any other.
    static int componentsOf(int descriptor);
};

// Registers one DPX format with the manager.
bool initialiseDPXRasterFileIO();
