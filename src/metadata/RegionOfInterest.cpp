#include "metadata/RegionOfInterest.h"

#include <algorithm>

IntRectangle regionOfInterest(const IntRectangle& layerRegion, const IntRectangle& clipRegion,
                              const IntRectangle& extents)
{
    const IntRectangle clip = clipRegion.isDefined() ? clipRegion : extents;
    if (!layerRegion.isDefined())
        return clip;
    const IntRectangle& layer = layerRegion;
    if (!clip.isDefined())
        return layer;
    const bool contains = layer.xmin <= clip.xmin && layer.xmax >= clip.xmax && layer.ymin <= clip.ymin &&
                          layer.ymax >= clip.ymax;
    if (contains)
        return layer;
    const bool overlaps = layer.xmin <= clip.xmax && layer.xmax >= clip.xmin && layer.ymin <= clip.ymax &&
                          layer.ymax >= clip.ymin;
    if (!overlaps)
        return clip;
    return IntRectangle(std::max(layer.xmin, clip.xmin), std::min(layer.xmax, clip.xmax),
                        std::max(layer.ymin, clip.ymin), std::min(layer.ymax, clip.ymax));
}
