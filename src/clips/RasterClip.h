#pragma once

#include "nodes/tracking/engine/TrackClip.h"
#include "utils/UniqueLabel.h"

#include <map>
#include <string>

class MetaData;
class Raster;

// A clip of frames: its identity, frame range and the description of its
// frames (the format raster, holding extents and pixel type but no pixels).
// The clip owns its metadata layers, at most one of each type. A clip may
// stand for another (a node's clip for the project's footage clip): the
// source clip, which it does not own, then keys the clip's tracks.
class RasterClip : public UniqueLabel, public TrackClip
{
public:
    RasterClip();
    ~RasterClip() override;

    RasterClip& operator=(const RasterClip&) = delete;

    // A new copy of the same kind, owned by the caller; it keeps this clip's
    // id and copies every layer that its kind can copy.
    virtual RasterClip* clone() const;

    // The clip's layer of that type, null when it has none.
    virtual MetaData* getClipData(const std::string& typeName);

    // Takes ownership of the layer; a layer of the same type that the clip
    // held before is deleted. Null is ignored.
    void addClipData(MetaData* data);

    // First and last frame, both included; -1 and -1 for a clip with none.
    void getFrameRange(int& first, int& last) const;
    void setFrameRange(int first, int last);

    // The description of the frames: inclusive extents and pixel type; null
    // while the clip has none. The raster has no pixels.
    Raster* getFormatRaster() const { return format_; }
    Raster* getRasterTemplate() const { return format_; }
    // Keeps a copy of the raster's description (never its pixels).
    void setRasterTemplate(const Raster& description);
    // The frames' pixel type; 0 ("any") without a description.
    int getPixelType() const;

    // The clip this one stands for, or null.
    RasterClip* getSourceClip() const { return sourceClip_; }
    void setSourceClip(RasterClip* source) { sourceClip_ = source; }

    // The clip's own read of a frame, without layers: fills raster (its
    // pixel type and window stay, allocated when it has no pixels) and
    // answers true; false when the clip has no image for the frame. The base
    // has none. Flags of the read manager pass through unchanged.
    virtual bool readRaster(int frame, Raster& raster, int flags);

    UniqueId trackClipId() const override;
    void getTrackFrameRange(int& first, int& last) const override;
    Extents getTrackImageExtents() const override;

protected:
    // For clone: the id, range, description, source and the copyable layers.
    RasterClip(const RasterClip& other);

private:
    std::map<std::string, MetaData*> clipData_;
    int firstFrame_ = -1;
    int lastFrame_ = -1;
    Raster* format_ = nullptr;
    RasterClip* sourceClip_ = nullptr;
};
