#pragma once

#include "fileio/RasterFileIO.h"

#include <cstdint>

// Truevision Targa images, uncompressed and run-length encoded, read and
// written with our own code. Files are read as true-colour pixels of their
// depth (15, 16, 24, 32 bits, or 8-bit grey); colour maps are skipped, never
// applied. Files are written uncompressed, lines bottom to top, with the
// window's origin in the header.
class TGARasterFileIO : public RasterFileIO
{
public:
    TGARasterFileIO();
    TGARasterFileIO(const TGARasterFileIO& other) = default;

    RasterFileIO* clone() const override;
    std::string getName() const override { return "TGA"; }
    std::string getDescription() const override { return "Truevision Targa File Format"; }
    std::string getExtension() const override { return "tga"; }

    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
    using RasterFileIO::writeRaster;
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;

    // The 18-byte file header.
    struct Header
    {
        uint8_t idLength = 0;
        uint8_t colourMapType = 0;
        uint8_t imageType = 0;
        uint16_t colourMapFirst = 0;
        uint16_t colourMapLength = 0;
        uint8_t colourMapEntryBits = 0;
        uint16_t xOrigin = 0;
        uint16_t yOrigin = 0;
        uint16_t width = 0;
        uint16_t height = 0;
        uint8_t pixelDepth = 0;
        uint8_t descriptor = 0;

        static constexpr int SIZE = 18;
        void parse(const uint8_t* bytes);
        void serialise(uint8_t* bytes) const;
    };

    // Colour-map type 0 or 1, image type 1, 2, 3, 9, 10 or 11, depth 15, 16,
    // 24 or 32 (or 8 for grey images, which we write ourselves), width and
    // height 1 to 8192.
    static bool isValidHeader(const Header& header);
};

// Registers the format with RasterFileIOManager; the manager's result.
bool initialiseTGARasterFileIO();
