#include "clips/LayerFrameRange.h"

#include "clips/RasterClip.h"
#include "metadata/MetaData.h"

void getLayerFrameRange(const RasterClip* clip, const UniqueId& layerId, int& first, int& last)
{
    first = -1;
    last = -1;
    if (!clip || clip->typeName() == "MultiTrackVirtualRasterClip")
        return;
    const UniqueId id = layerId.isNil() ? clip->currentMetaDataLayerId() : layerId;
    int layerIn = -1;
    int layerOut = -1;
    if (const MetaData* layer = clip->getMetaData(id)) {
        layerIn = layer->getIn();
        layerOut = layer->getOut();
    }
    int clipIn = -1;
    int clipOut = -1;
    if (const MetaData* info = clip->getClipData(std::string("ClipInfo"))) {
        clipIn = info->getIn();
        clipOut = info->getOut();
    }
    int rangeFirst = 0;
    int rangeLast = -1;
    clip->getFrameRange(rangeFirst, rangeLast);
    if (clipIn == -1)
        clipIn = rangeFirst;
    if (clipOut == -1)
        clipOut = rangeLast;
    first = layerIn == -1 ? clipIn : layerIn;
    last = layerOut == -1 ? clipOut : layerOut;
}
