#include "clips/ClipReadManager.h"

#include "clips/RasterClip.h"
#include "raster/Raster.h"

ClipReadManager* ClipReadManager::instance()
{
    // Never deleted: worker threads may still read while the program ends.
    static ClipReadManager* const manager = new ClipReadManager;
    return manager;
}

bool ClipReadManager::readRaster(RasterClip* clip, int frame, Raster& raster, int flags, const UniqueId&)
{
    if (!clip)
        return false;
    const bool read = clip->readRaster(frame, raster, flags | READ_UNPROCESSED_);
    if (read)
        raster.clearFlag(Raster::EMPTY_);
    return read;
}
