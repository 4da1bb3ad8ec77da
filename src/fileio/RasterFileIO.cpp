#include "fileio/RasterFileIO.h"

#include "fileio/OSPath.h"
#include "fileio/PictureClaimCheck.h"
#include "fileio/ScaledRowPlacer.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/KvAssert.h"
#include "utils/SequenceFileName.h"

#include <algorithm>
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

namespace
{

// Pictures larger than this are read in bands of rows, and the rows a
// scaled read takes from them gathered in blocks of at most this size, so
// that the read needs the raster and two such blocks whatever the size of
// the picture.
constexpr uint64_t SCALED_READ_BAND_BYTES = uint64_t(32) << 20;

} // namespace

bool RasterFileIO::readScaledRaster(const SequenceFileName& file, Raster& raster, bool keepAspect)
{
    int channels = 0, pixelType = 0, bitDepth = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!readInfo(file, channels, pixelType, bitDepth, x0, x1, y0, y1))
        return false;
    const Extents whole(x0, x1, y0, y1);
    const int type = raster.pixelType();
    const uint64_t rowBytes = Raster::dataSize(type, Extents(x0, x1, y0, y0), false);
    if (!Raster::validWindow(whole) || rowBytes == 0 ||
        !pictureClaimPlausible(whole.width(), whole.height(), osPath(file), maxPixelsPerByte()))
        return false;
    ScaledRowPlacer placer(raster, whole, keepAspect, true, SCALED_READ_BAND_BYTES);

    const int64_t bandRows = std::max<int64_t>(1, int64_t(SCALED_READ_BAND_BYTES / rowBytes));
    if (int64_t(whole.height()) <= bandRows) {
        std::unique_ptr<Raster> temp(createRaster("temp", type, x0, x1, y0, y1, true));
        if (!temp || !temp->hasPixels())
            return false;
        if (!readRaster(file, *temp, x0, x1, y0, y1, 0, 0))
            return false;
        raster.copyRect(*temp, whole, placer.target());
        return true;
    }

    // In bands, each starting at the next row the raster takes.
    if (!raster.hasPixels())
        return false;
    std::unique_ptr<Raster> band;
    int64_t bandLast = int64_t(whole.y0) - 1;
    const Extents& target = placer.target();
    for (int32_t y = target.y0; y <= target.y1; ++y) {
        const int32_t row = placer.pictureRow(y);
        if (row <= bandLast)
            continue; // taken with its band
        const int64_t bandFirst = row;
        bandLast = std::min<int64_t>(row + bandRows - 1, whole.y1);
        band.reset(createRaster("band", type, x0, x1, int32_t(bandFirst), int32_t(bandLast), true));
        if (!band || !band->hasPixels())
            return false;
        const int32_t fileY = int32_t(bandFirst - whole.y0);
        if (!readRaster(file, *band, x0, x1, int32_t(bandFirst), int32_t(bandLast), 0, fileY))
            return false;
        for (int64_t r = bandFirst; r <= bandLast; ++r) {
            if (!placer.take(*band, int32_t(r), int32_t(r)))
                return false;
        }
    }
    return true;
}

uint64_t RasterFileIO::maxPixelsPerByte() const
{
    return 0;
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
