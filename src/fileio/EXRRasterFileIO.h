#pragma once

#include "fileio/RasterFileIO.h"

#include <string>

struct EXRCameraInfo;

// OpenEXR files through the OpenEXR library, floating-point rasters only:
// every channel written is a 32-bit float (zip compressed, increasing y, data
// window from (0, 0)), every channel read arrives as a float whatever the
// file stores. Tiled files read like scan-line files.
//
// Besides the common interface it writes depth ("Z"), UV ("U", "V") and
// motion-vector ("forward.u" ...) channels and reads single named channels.
// Holds no state: one object may serve several threads.
class EXRRasterFileIO : public RasterFileIO
{
public:
    EXRRasterFileIO();
    EXRRasterFileIO(const EXRRasterFileIO& other);
    ~EXRRasterFileIO() override;

    RasterFileIO* clone() const override;
    std::string getName() const override;
    std::string getDescription() const override;
    std::string getExtension() const override;

    // RGBF, RGBAF, AF and the groups ANY and ANYF.
    bool canReadPixelType(int pixelType) const override;
    bool canWritePixelType(int pixelType) const override;
    // 32 only.
    bool supportsBitDepth(int bits) const override;

    bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const override;

    // Channels R, G, B (and A) give RGB(A)F; A or Y alone give AF; anything
    // else code 3 with RGBF. Bit depth 4; the window is the data window.
    bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0, int& x1,
                  int& y0, int& y1) override;

    using RasterFileIO::readRaster;
    // The request is the window shifted by (fileX, fileY) in data-window
    // coordinates, clipped to the data window; its rows are flipped into the
    // window (the file's first line lands in the raster's top row), so the
    // whole data window read into a raster of the same extents keeps the
    // columns and turns the picture upright.
    bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                    int fileY) override;

    using RasterFileIO::writeRaster;
    // Writes as the camera-taking form with no camera.
    bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                     const MetadataMap& metadata) override;
    // The alpha channel of an RGBAF or AF raster is named "Z" when the map's
    // "alphaChannel" is exactly "Z", "A" otherwise. A null camera writes no
    // camera attributes.
    virtual bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                             const MetadataMap& metadata, const EXRCameraInfo* camera);
    // The colour channels of rgbRaster (alpha always "A") and "Z" from
    // zRaster when it is AF.
    virtual bool writeRGBAZRaster(const SequenceFileName& file, const Raster& rgbRaster, const Raster& zRaster,
                                  int x0, int x1, int y0, int y1, const MetadataMap& metadata,
                                  const EXRCameraInfo* camera);

    // R, G, B of rgbRaster and "U", "V" from the first two channels of
    // uvRaster; either may be null.
    bool writeUVRaster(const SequenceFileName& file, const Raster* rgbRaster, const Raster* uvRaster, int x0,
                       int x1, int y0, int y1, const MetadataMap& metadata);
    // R, G, B and "forward.u", "forward.v", "backward.u", "backward.v" from
    // the first two channels of the motion rasters; any may be null.
    bool writeMotionRasters(const SequenceFileName& file, const Raster* rgbRaster, const Raster* forwardRaster,
                            const Raster* backwardRaster, int x0, int x1, int y0, int y1,
                            const MetadataMap& metadata);

    // True when the file's header lists a channel of exactly that name.
    bool hasChannel(const std::string& channel, const SequenceFileName& file);
    // Reads one named channel into the alpha of an RGBAF raster or into an AF
    // raster, placed as readRaster places pixels.
    bool readChannelRaster(const std::string& channel, const SequenceFileName& file, Raster& raster, int x0,
                           int x1, int y0, int y1, int fileX, int fileY);
};

// Registers the format with the image-format manager; the manager's answer.
bool initialiseEXRRasterFileIO();
