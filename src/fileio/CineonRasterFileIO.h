#pragma once

#include "fileio/RasterFileIO.h"

#include <cstdint>

// Kodak Cineon 4.5 files: a 2048-byte header of five sections and packed
// samples, normally three 10-bit channels in one 32-bit word. Samples pass
// through as code values (no log/linear conversion). Headers are read in
// either byte order; pixel data are always big-endian. Files are written
// big-endian, 10 bits per sample, lines top to bottom.
class CineonRasterFileIO : public RasterFileIO
{
public:
    static constexpr uint32_t MAGIC = 0x802A5FD7;
    static constexpr uint32_t MAGIC_SWAPPED = 0xD75F2A80;
    static constexpr int HEADER_SIZE = 2048;

    CineonRasterFileIO();
    CineonRasterFileIO(const CineonRasterFileIO& other) = default;

    RasterFileIO* clone() const override;
    std::string getName() const override { return "CIN"; }
    std::string getDescription() const override { return "Cineon File Format"; }
    std::string getExtension() const override { return "cin"; }

    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;
    bool supportsBitDepth(int bits) const override { return bits == 10; }

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;
    uint64_t maxPixelsPerByte() const override;
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;
    using RasterFileIO::readRaster;
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;
    using RasterFileIO::writeRaster;
    // Of the metadata only "edgecode" (16 digits) is used: it fills the film
    // section.
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;

    // The header fields this format reads, in machine order.
    struct FileHeader
    {
        uint32_t magic = 0;
        uint32_t imageOffset = 0;
        uint8_t orientation = 0;
        uint8_t numChannels = 0;
        uint8_t bitsPerPixel = 0;     // of channel record 0
        uint32_t pixelsPerLine = 0;   // of channel record 0
        uint32_t linesPerImage = 0;   // of channel record 0

        // Reads the fields from the first 2048 (at least 200) bytes of a
        // file in either byte order; false when the magic is neither.
        bool parse(const uint8_t* bytes, unsigned count);
        static bool isValidMagic(uint32_t magic) { return magic == MAGIC || magic == MAGIC_SWAPPED; }
        // Orientations 4 to 7 store the picture column by column.
        uint32_t width() const { return orientation >= 4 && orientation <= 7 ? linesPerImage : pixelsPerLine; }
        uint32_t height() const { return orientation >= 4 && orientation <= 7 ? pixelsPerLine : linesPerImage; }
    };
};

// Registers the format with RasterFileIOManager; the manager's result.
bool initialiseCineonRasterFileIO();
