#include "clips/RasterClip.h"

#include "metadata/MetaData.h"
#include "raster/Raster.h"
#include "utils/ApplicationLog.h"

RasterClip::RasterClip() = default;

RasterClip::RasterClip(const RasterClip& other)
    : UniqueLabel(other),
      TrackClip(other),
      firstFrame_(other.firstFrame_),
      lastFrame_(other.lastFrame_),
      format_(other.format_ ? other.format_->clone(false) : nullptr),
      sourceClip_(other.sourceClip_)
{
    for (const auto& entry : other.clipData_) {
        MetaData* copy = entry.second->copy(false);
        if (copy)
            clipData_[entry.first] = copy;
        else
            ApplicationLog::log("Clip " + getIdString() + ": layer \"" + entry.first +
                                "\" cannot be copied and is left out of the copy");
    }
}

RasterClip::~RasterClip()
{
    for (auto& entry : clipData_)
        delete entry.second;
    delete format_;
}

RasterClip* RasterClip::clone() const
{
    return new RasterClip(*this);
}

MetaData* RasterClip::getClipData(const std::string& typeName)
{
    const auto it = clipData_.find(typeName);
    return it == clipData_.end() ? nullptr : it->second;
}

void RasterClip::addClipData(MetaData* data)
{
    if (!data)
        return;
    MetaData*& slot = clipData_[data->typeString()];
    if (slot != data)
        delete slot;
    slot = data;
}

void RasterClip::getFrameRange(int& first, int& last) const
{
    first = firstFrame_;
    last = lastFrame_;
}

void RasterClip::setFrameRange(int first, int last)
{
    firstFrame_ = first;
    lastFrame_ = last;
}

void RasterClip::setRasterTemplate(const Raster& description)
{
    Raster* copy = description.clone(false);
    delete format_;
    format_ = copy;
}

int RasterClip::getPixelType() const
{
    return format_ ? format_->pixelType() : 0;
}

bool RasterClip::readRaster(int, Raster&, int)
{
    return false;
}

UniqueId RasterClip::trackClipId() const
{
    return sourceClip_ ? sourceClip_->getId() : getId();
}

void RasterClip::getTrackFrameRange(int& first, int& last) const
{
    getFrameRange(first, last);
}

Extents RasterClip::getTrackImageExtents() const
{
    return format_ ? format_->extents() : Extents();
}
