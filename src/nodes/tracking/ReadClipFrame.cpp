#include "nodes/tracking/ReadClipFrame.h"

#include "clips/ClipReadManager.h"
#include "clips/RasterCache.h"
#include "clips/RasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "raster/SimpleRasterScaler.h"

#include <memory>

namespace {

IntRectangle wholeWindow(const Raster& raster)
{
    const Extents& e = raster.extents();
    return IntRectangle(e.x0, e.x1, e.y0, e.y1);
}

// Reads the frame into the raster; a cache raster that the read left
// without a valid image is dropped so that no later reader takes it.
bool readInto(RasterClip* clip, int frame, Raster& raster, bool cached)
{
    if (ClipReadManager::instance()->readRaster(clip, frame, raster, 0, UniqueId()))
        return true;
    if (cached)
        RasterCache::instance()->removeClipFrames(clip, UniqueId(), frame, frame);
    return false;
}

} // namespace

bool readClipFrame(RasterClip* clip, int frame, int proxy, Raster& destination, bool useCache)
{
    if (!clip || !clip->getRasterTemplate())
        return false;
    if (!destination.hasMemory() && !destination.allocate())
        return false;
    const Raster& format = *clip->getRasterTemplate();
    const int32_t width = format.width();
    const int32_t height = format.height();

    Raster* cached = nullptr;
    if (useCache)
        cached = RasterCache::instance()->cacheRaster(clip, frame, destination.pixelType(),
                                                      Extents(0, width - 1, 0, height - 1), UniqueId(), true);

    if (proxy == 0) {
        if (!cached)
            return readInto(clip, frame, destination, false);
        if (!readInto(clip, frame, *cached, true))
            return false;
        destination.copyFrom(*cached);
        return true;
    }

    std::unique_ptr<Raster> full;
    Raster* source = cached;
    if (!source) {
        full.reset(createRaster("tmp", Pix::typeFromChannels(4, Pix::bitsPerChannel(format.pixelType())), 0,
                                width - 1, 0, height - 1, true));
        if (!full || !full->hasMemory())
            return false;
        source = full.get();
    }
    if (!readInto(clip, frame, *source, cached != nullptr))
        return false;
    SimpleRasterScaler().scale(*source, wholeWindow(*source), destination, wholeWindow(destination));
    return true;
}
