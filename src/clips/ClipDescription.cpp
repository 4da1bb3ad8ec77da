#include "clips/ClipDescription.h"

#include "clips/RasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "utils/UniqueId.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool intsDiffer(int32_t a, int32_t b)
{
    return a != -1 && b != -1 && a != b;
}

bool ratiosDiffer(float a, float b)
{
    // Single precision on purpose: the ratios are stored as floats, and the
    // threshold is what proxies of one master have always been told apart by.
    return a > 0.0f && b > 0.0f && std::fabs(a - b) >= 0.001f;
}

} // namespace

ClipDescription::ClipDescription(int32_t attributeBits, int32_t imageWidth, int32_t imageHeight, int32_t type,
                                 float ratioX, float ratioY)
    : attributes(attributeBits), pixelType(type), width(imageWidth), height(imageHeight), xRatio(ratioX),
      yRatio(ratioY)
{
}

ClipDescription::ClipDescription(const RasterClip& clip)
    : attributes(clip.getAttributes()), pixelType(clip.pixelType()), width(-1), height(-1), xRatio(0.0f),
      yRatio(0.0f)
{
    // The template through the virtual query: a slug in a sequence answers
    // with the size of the clip beside it, not with its own.
    if (const Raster* raster = clip.getRasterTemplate()) {
        // 64-bit: a window spanning most of the int range would wrap.
        width = int32_t(std::clamp<int64_t>(raster->width64(), INT32_MIN, INT32_MAX));
        height = int32_t(std::clamp<int64_t>(raster->height64(), INT32_MIN, INT32_MAX));
    }
    UniqueId master;
    clip.getMasterLabel(master, xRatio, yRatio);
}

bool ClipDescription::matches(const ClipDescription& other, int mask) const
{
    if ((mask & ATTRIBUTES_) && intsDiffer(attributes, other.attributes))
        return false;
    if ((mask & WIDTH_) && intsDiffer(width, other.width))
        return false;
    if ((mask & HEIGHT_) && intsDiffer(height, other.height))
        return false;
    if ((mask & X_RATIO_) && ratiosDiffer(xRatio, other.xRatio))
        return false;
    if ((mask & Y_RATIO_) && ratiosDiffer(yRatio, other.yRatio))
        return false;
    return true;
}

bool ClipDescription::sameSize(const ClipDescription& other) const
{
    return matches(other, WIDTH_ | HEIGHT_);
}

bool ClipDescription::isLargerThan(const ClipDescription& other) const
{
    return !sameSize(other) && width >= other.width && height >= other.height;
}

bool ClipDescription::isDeeperThan(const ClipDescription& other) const
{
    return Pix::bitsPerChannel(pixelType) > Pix::bitsPerChannel(other.pixelType);
}
