#pragma once

#include "geometry/types/Extents.h"
#include "utils/UniqueId.h"

class Raster;
class RasterClip;

// The process-wide frame cache. Caching is not built yet: the cache holds
// nothing, so callers read every frame through ClipReadManager themselves.
class RasterCache
{
public:
    static RasterCache* instance();

    // The cache's raster for the clip's frame at a layer (made when create
    // is set); null when the cache is disabled, as it always is here.
    Raster* cacheRaster(RasterClip* clip, int frame, int pixelType, const Extents& extents,
                        const UniqueId& layerId, bool create);

    // Drops every cached frame of the clip between first and last (last -1:
    // to the end); nothing is cached here, so nothing is dropped.
    void removeClipFrames(RasterClip* clip, const UniqueId& layerId, int first, int last);

    bool isEnabled() const { return false; }

private:
    RasterCache() = default;
};
