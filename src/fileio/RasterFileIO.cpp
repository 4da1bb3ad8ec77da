#include "fileio/RasterFileIO.h"

#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/SequenceFileName.h"

#include <memory>

RasterFileIO::RasterFileIO(int numParams)
    : nParam_(numParams < 0 ? 0 : numParams)
    , params_(size_t(nParam_))
{
}

RasterFileIO::RasterFileIO(const RasterFileIO& other)
    : priority(other.priority)
    , nParam_(other.nParam_)
    , params_(other.params_)
    , bitDepth_(other.bitDepth_)
{
}

RasterFileIO::~RasterFileIO() = default;

bool RasterFileIO::defineParam(int idx, const std::string& name, const Param& prototype, bool advanced, bool visible)
{
    KV_ASSERT((idx >= 0) && (idx < nParam_));
    if (idx < 0 || idx >= nParam_)
        return false;
    params_[size_t(idx)].define(name, prototype, advanced, visible);
    return true;
}

RasterFileIOParam* RasterFileIO::getParam(int index)
{
    return index >= 0 && index < nParam_ ? &params_[size_t(index)] : nullptr;
}

const RasterFileIOParam* RasterFileIO::getParam(int index) const
{
    return index >= 0 && index < nParam_ ? &params_[size_t(index)] : nullptr;
}

bool RasterFileIO::canReadPixelType(int) const
{
    return false;
}

bool RasterFileIO::canWritePixelType(int) const
{
    return false;
}

namespace
{

// Deeper types first, then shallower ones, keeping the channel count.
template <class Accepts>
int nearestPixelType(int pixelType, Accepts accepts)
{
    if (accepts(pixelType))
        return pixelType;
    const int channels = Pix::numChannels(pixelType);
    if (channels == 0)
        return Pix::INVALID_;
    const int bits = Pix::bitsPerChannel(pixelType);
    for (int b = bits + 1; b <= 32; ++b) {
        const int candidate = Pix::typeFromChannels(channels, b);
        if (candidate != Pix::INVALID_ && accepts(candidate))
            return candidate;
    }
    for (int b = bits - 1; b >= 1; --b) {
        const int candidate = Pix::typeFromChannels(channels, b);
        if (candidate != Pix::INVALID_ && accepts(candidate))
            return candidate;
    }
    return Pix::INVALID_;
}

} // namespace

int RasterFileIO::getReadPixelType(int pixelType) const
{
    return nearestPixelType(pixelType, [this](int t) { return canReadPixelType(t); });
}

int RasterFileIO::getWritePixelType(int pixelType) const
{
    return nearestPixelType(pixelType, [this](int t) { return canWritePixelType(t); });
}

bool RasterFileIO::supportsBitDepth(int bits) const
{
    return bits == 8;
}

bool RasterFileIO::setBitDepth(int bits)
{
    if (bits != 0 && !supportsBitDepth(bits))
        return false;
    bitDepth_ = bits;
    return true;
}

bool RasterFileIO::readInfo(const SequenceFileName&, int&, int&, int&, int&, int&, int&, int&)
{
    return false;
}

bool RasterFileIO::readRaster(const SequenceFileName&, Raster&, int, int, int, int, int, int)
{
    return false;
}

bool RasterFileIO::writeRaster(const SequenceFileName&, const Raster&, int, int, int, int, const MetadataMap&)
{
    return false;
}

bool RasterFileIO::readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect)
{
    int channels = 0, pixelType = 0, bitDepth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!readInfo(file, channels, pixelType, bitDepth, x0, x1, y0, y1))
        return false;
    std::unique_ptr<Raster> temp(createRaster("temp", raster.pixelType(), x0, x1, y0, y1, true));
    if (!temp || !temp->hasPixels())
        return false;
    const Extents whole = temp->extents();
    if (!readRaster(file, *temp, whole.x0, whole.x1, whole.y0, whole.y1, 0, 0))
        return false;

    const double W = double(raster.width64());
    const double H = double(raster.height64());
    const double w = double(temp->width64());
    const double h = double(temp->height64());
    float sx = float((W - 1.0) / w);
    float sy = float((H - 1.0) / h);
    if (keepAspect) {
        const float s = sx < sy ? sx : sy;
        sx = s;
        sy = s;
    }
    const Extents target(int32_t((W - w * sx) * 0.5), int32_t((W + w * sx) * 0.5), int32_t((H - h * sy) * 0.5),
                         int32_t((H + h * sy) * 0.5));
    raster.copyRect(*temp, whole, target);
    return true;
}

bool RasterFileIO::hasMetadata(const std::string& key) const
{
    return key == "filename";
}

std::string RasterFileIO::getMetadataValue(const SequenceFileName& file, const std::string& key)
{
    MetadataMap metadata;
    metadata[key] = std::string();
    getMetadata(file, metadata);
    return metadata.value(key);
}

int RasterFileIO::getMetadata(const SequenceFileName& file, MetadataMap& metadata)
{
    int count = 0;
    auto it = metadata.find("filename");
    if (it != metadata.end()) {
        it->second = file.getPath(SFN_FULL_PATH);
        ++count;
    }
    it = metadata.find("fileFormat");
    if (it != metadata.end()) {
        it->second = getDescription();
        ++count;
    }
    return count;
}

MetadataMap RasterFileIO::getMetadataKeys() const
{
    MetadataMap keys;
    keys["fileFormat"] = std::string();
    keys["filename"] = std::string();
    return keys;
}
