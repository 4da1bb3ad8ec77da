#include "nodes/tracking/Image.h"

#include "clips/ClipReadManager.h"
#include "clips/RasterClip.h"
#include "raster/PixelStructures.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

Image::Image(RasterClip* clip)
    : clip_(clip)
{
    const Raster* description = clip ? clip->getRasterTemplate() : nullptr;
    if (!description || !Raster::validWindow(description->extents()))
        return;
    width_ = description->width();
    height_ = description->height();
    int32_t type = Pix::typeFromChannels(4, Pix::bitsPerChannel(description->pixelType()));
    if (!Pix::isPixelStructure(type))
        type = Pix::RGBA8_;
    raster_ = createRaster("Image::raster_", type, 0, width_ - 1, 0, height_ - 1, true);
    if (raster_ && !(raster_->glFormat() == PixelRGBA8::GL_FORMAT && raster_->glType() == PixelRGBA8::GL_TYPE))
        trackingRaster_ = createRaster("tracking", Pix::RGBA8_, 0, width_ - 1, 0, height_ - 1, true);
}

Image::~Image()
{
    delete trackingRaster_;
    delete raster_;
}

const uint8_t* Image::readFrame(int32_t frame)
{
    if (!raster_ || !raster_->hasPixels())
        return nullptr;
    if (!ClipReadManager::instance()->readRaster(clip_, frame, *raster_, 0, UniqueId()))
        return nullptr;
    if (!trackingRaster_)
        return raster_->data();
    if (!trackingRaster_->hasPixels())
        return nullptr;
    trackingRaster_->copyFrom(*raster_);
    return trackingRaster_->data();
}
