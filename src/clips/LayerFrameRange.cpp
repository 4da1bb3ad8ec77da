#include "clips/LayerFrameRange.h"

#include "clips/RasterClip.h"

void getLayerFrameRange(const RasterClip* clip, const UniqueId&, int& first, int& last)
{
    first = -1;
    last = -1;
    if (clip)
        clip->getFrameRange(first, last);
}
