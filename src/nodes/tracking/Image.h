#pragma once

#include <cstdint>

class Raster;
class RasterClip;

// A clip's frames as RGBA8 pixels for the region tracker: each frame is read
// at the clip's depth through the clip reader and, unless that already is
// 8-bit RGBA, converted.
class Image
{
public:
    // The clip is not owned and must outlive the image. A clip without a
    // frame description gives an image of no pixels.
    explicit Image(RasterClip* clip);
    ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // The frame's pixels, 4 bytes each, rows of width() pixels, valid until
    // the next read; null when the frame cannot be read.
    const uint8_t* readFrame(int32_t frame);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    RasterClip* clip_ = nullptr;
    Raster* raster_ = nullptr;
    Raster* trackingRaster_ = nullptr;
};
