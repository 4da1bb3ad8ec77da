#pragma once

#include "fileio/MetadataMap.h"
#include "fileio/RasterFileIOParam.h"
#include "geometry/types/IntRectangle.h"

#include <cstdint>
#include <string>
#include <vector>

class Param;
class Raster;
class SequenceFileName;

// An image-file format: one subclass per format. Users find a format through
// RasterFileIOManager, work on their own clone() and call the operations
// below; a format object holds no open file between calls and never throws.
// Failures answer false (or Pix::INVALID_).
//
// Image coordinates count rows upward from the bottom row of the picture, as
// rasters do. Pixel types travel as plain int codes (raster/PixelTypes.h).
//
// The rectangle forms of readRaster and writeRaster are not virtual: a
// subclass that overrides the window form should add
// "using RasterFileIO::readRaster;" (and writeRaster) to keep them visible.
class RasterFileIO
{
public:
    // Channel codes answered by readInfo.
    enum Channels
    {
        CHANNELS_RGB = 0,
        CHANNELS_RGBA = 1,
        CHANNELS_SINGLE = 2, // one alpha or grey channel
        CHANNELS_UNSUPPORTED = 3
    };

    explicit RasterFileIO(int numParams = 0);
    RasterFileIO(const RasterFileIO& other);
    RasterFileIO& operator=(const RasterFileIO&) = delete;
    virtual ~RasterFileIO();

    // A copy of this format made with the copy constructor; owned by the caller.
    virtual RasterFileIO* clone() const = 0;

    // Short name by which the manager finds the format ("DPX", "TIF").
    virtual std::string getName() const = 0;
    // Descriptive name ("DPX File Format").
    virtual std::string getDescription() const = 0;
    // Extension without a dot given to files written in this format ("dpx").
    virtual std::string getExtension() const = 0;

    virtual bool canReadPixelType(int pixelType) const;
    virtual bool canWritePixelType(int pixelType) const;
    // The requested type when readable, else the nearest readable type of the
    // same channel count, deeper types first; Pix::INVALID_ when none.
    virtual int getReadPixelType(int pixelType) const;
    virtual int getWritePixelType(int pixelType) const;

    // Base: only 8.
    virtual bool supportsBitDepth(int bits) const;
    // Stores 0 or a supported depth and answers true; otherwise false and
    // the depth is kept.
    virtual bool setBitDepth(int bits);

    // True when the file is of this format. header holds the file's first
    // headerBytes bytes when the caller has them (may be null); a format that
    // needs more reads the file itself. Called on the manager's shared
    // objects from any thread, so it must not change the object.
    virtual bool isFormatFile(const SequenceFileName& file, const uint8_t* header, unsigned headerBytes) const = 0;

    // The channel code, the natural pixel type (Pix::INVALID_ when none), the
    // file's stated bit depth and its inclusive data window. True when the
    // pixel type is valid.
    virtual bool readInfo(const SequenceFileName& file, int& channels, int& pixelType, int& bitDepth, int& x0,
                          int& x1, int& y0, int& y1);

    // Reads the file region whose bottom-left corner is (fileX, fileY) and
    // whose size is that of the window, clipped to the picture, into the
    // raster's window x0..x1, y0..y1 (which must lie inside the raster).
    virtual bool readRaster(const SequenceFileName& file, Raster& raster, int x0, int x1, int y0, int y1, int fileX,
                            int fileY);
    bool readRaster(const SequenceFileName& file, Raster& raster, const IntRectangle& window, int fileX, int fileY)
    {
        return readRaster(file, raster, window.xmin, window.xmax, window.ymin, window.ymax, fileX, fileY);
    }

    // Writes the raster window x0..x1, y0..y1 as one whole file; metadata
    // keys the format knows may set header fields.
    virtual bool writeRaster(const SequenceFileName& file, const Raster& raster, int x0, int x1, int y0, int y1,
                             const MetadataMap& metadata);
    bool writeRaster(const SequenceFileName& file, const Raster& raster, const IntRectangle& window,
                     const MetadataMap& metadata)
    {
        return writeRaster(file, raster, window.xmin, window.xmax, window.ymin, window.ymax, metadata);
    }

    // Reads the whole file and copies it, nearest-neighbour scaled, into the
    // raster (counted from its own origin); keepAspect uses the smaller
    // factor on both axes and centres. The picture the file claims is first
    // held against the raster limits and, by maxPixelsPerByte, against the
    // file's size; a picture larger than a band is read band by band.
    virtual bool readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect);

    // Base: true only for "filename".
    virtual bool hasMetadata(const std::string& key) const;
    // The value of one key, empty when the file does not give it.
    virtual std::string getMetadataValue(const SequenceFileName& file, const std::string& key);
    // Fills the values of the keys already in the map and answers how many
    // were set. Base: "filename" and "fileFormat".
    virtual int getMetadata(const SequenceFileName& file, MetadataMap& metadata);
    // Every key the format fills, with empty values.
    virtual MetadataMap getMetadataKeys() const;

    // The most pixels a file of this format can code in one byte: its best
    // coding of a flat picture, with room to spare. Base: 0, no bound known.
    virtual uint64_t maxPixelsPerByte() const;

    // Registration priority: lower sorts first and wins a clash of names.
    // The program's formats use 100, the toolkit's 1000.
    int priority = 100;

    int getBitDepth() const { return bitDepth_; }
    int getNumParams() const { return nParam_; }
    // Null for an index outside 0..getNumParams()-1.
    RasterFileIOParam* getParam(int index);
    const RasterFileIOParam* getParam(int index) const;

protected:
    // Defines parameter idx from a prototype (cloned twice). An index out of
    // range is reported and nothing is written; the answer is then false.
    bool defineParam(int idx, const std::string& name, const Param& prototype, bool advanced, bool visible);

    int nParam_ = 0;
    std::vector<RasterFileIOParam> params_;
    // 0: none chosen, the raster's own depth applies.
    int bitDepth_ = 0;
};
