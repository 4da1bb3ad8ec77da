#include "clips/RasterCache.h"

RasterCache* RasterCache::instance()
{
    static RasterCache* const cache = new RasterCache;
    return cache;
}

Raster* RasterCache::cacheRaster(RasterClip*, int, int, const Extents&, const UniqueId&, bool)
{
    return nullptr;
}

void RasterCache::removeClipFrames(RasterClip*, const UniqueId&, int, int) {}
