#pragma once

#include "utils/UniqueId.h"

class Raster;
class RasterClip;

// The road by which the program gets a frame of a clip. This reader has no
// layers and no cache yet: it asks the clip for the frame itself.
class ClipReadManager
{
public:
    // Read flags the manager interprets; other bits pass to the clip.
    enum ReadFlag : int {
        READ_UNPROCESSED_ = 8,
        READ_CLIP_DATA_APPLIED_ = 16,
        READ_NO_DEFECT_RESET_ = 32,
        READ_PREVIOUS_LAYER_ = 64,
        READ_BELOW_LAYER_ = 256,
    };

    // The process-wide reader, made on first use (any thread).
    static ClipReadManager* instance();

    // Fills raster, in its own pixel type and window, with the frame of the
    // clip; false when the clip has no image for the frame or its file is
    // missing or broken (the raster's pixels are then undefined). Any thread.
    bool readRaster(RasterClip* clip, int frame, Raster& raster, int flags, const UniqueId& layerId);

    // Applies the clip's layers to a frame already in raster: the global
    // deinterlace layer first when firstLayer is the clip itself (unless
    // READ_CLIP_DATA_APPLIED_), then the current stack from firstLayer up to
    // lastLayer, starting at the highest layer that holds the frame cached.
    // Layers that are disabled or empty are passed over unless they hold the
    // frame cached.
    bool applyMetaData(RasterClip* clip, int frame, Raster& raster, const UniqueId& firstLayer,
                       const UniqueId& lastLayer, int flags);

private:
    ClipReadManager() = default;
};
