#include "clips/ClipReadManager.h"

#include "clips/EffectTree.h"
#include "clips/RasterClip.h"
#include "metadata/MetaData.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"

#include <string>
#include <vector>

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

bool ClipReadManager::applyMetaData(RasterClip* clip, int frame, Raster& raster, const UniqueId& firstLayer,
                                    const UniqueId& lastLayer, int flags)
{
    if (!clip)
        return false;
    if (firstLayer == clip->getId() && !(flags & READ_CLIP_DATA_APPLIED_)) {
        if (MetaData* deinterlace = clip->getClipData(std::string("Deinterlace")))
            deinterlace->applyToRaster(&raster, frame, unsigned(flags), clip, deinterlace->getId());
    }
    const EffectTree* tree = clip->getEffectTree();
    if (!tree || lastLayer == clip->getId())
        return true;
    // Top first, down to firstLayer or the bottom of the stack.
    std::vector<MetaData*> layers;
    for (UniqueId id = lastLayer; !id.isNil(); id = tree->previousMetaDataId(id)) {
        MetaData* meta = tree->findMetaData(id);
        if (!meta)
            break;
        KV_ASSERT(!meta->typeGlobal());
        layers.push_back(meta);
        if (id == firstLayer)
            break;
    }
    size_t start = layers.size();
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->isCached(frame)) {
            start = i + 1;
            break;
        }
    }
    for (size_t i = start; i-- > 0;) {
        MetaData* meta = layers[i];
        if ((meta->isEnabled() && !meta->isEmpty()) || meta->isCached(frame))
            meta->applyToRaster(&raster, frame, unsigned(flags), clip, meta->getId());
    }
    return true;
}
