#pragma once

#include "raster/PixelStructures.h"
#include "raster/Raster.h"

#include <cstdint>
#include <string>
#include <utility>

// The concrete raster of one pixel structure. It adds no fields to Raster;
// its pixel-type code is Pixel::CODE.
//
// The members are defined in .cpp files and instantiated there for the
// eleven structures: construction, pixel access, the per-pixel operations,
// clone() and copyFrom() in RasterType.cpp; the conversions (setPixel,
// convertTo, convertFrom) and the region operations (fill, clear, the
// log/linear conversions, fillAlpha, invertAlpha) in the files of those
// operations, each instantiating its own members, for example
//   #define KV_INSTANTIATE(P) template void RasterType<P>::clear(const Extents&);
//   KV_FOR_EACH_PIXEL_STRUCTURE(KV_INSTANTIATE)
template <class Pixel>
class RasterType : public Raster
{
public:
    using PixelStructure = Pixel;

    // The Raster copy of source (name, window, flags without CACHED_, pixel
    // aspect); with allocate, a block, and, when the source has pixels, the
    // source's pixels converted into this structure.
    RasterType(const Raster& source, bool allocate);
    // The given window; a block (contents undefined) when asked.
    RasterType(const std::string& name, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allocate);
    // Window (0, width - 1, 0, height - 1).
    RasterType(const std::string& name, int32_t width, int32_t height, bool allocate);
    // Copies go through RasterType(source, allocate) or clone(), which say
    // whether the pixels come along.
    RasterType(const RasterType&) = delete;
    RasterType& operator=(const RasterType&) = delete;
    ~RasterType() override;

    Raster* clone(bool copyPixels) const override;

    int pixelSize() const override { return int(sizeof(Pixel)); }
    int glType() const override { return Pixel::GL_TYPE; }
    int glFormat() const override { return Pixel::GL_FORMAT; }

    uint8_t* pixelAddress(int x, int y) override { return reinterpret_cast<uint8_t*>(pixel(x, y)); }
    const uint8_t* pixelAddress(int x, int y) const override
    {
        return reinterpret_cast<const uint8_t*>(pixel(x, y));
    }
    uint8_t* rowAddress(int y) override { return pixelAddress(extents().x0, y); }
    const uint8_t* rowAddress(int y) const override { return pixelAddress(extents().x0, y); }

    // The pixel at (x, y) as its structure; unchecked. Not virtual, so loops
    // over a known structure pay no call.
    Pixel* pixel(int x, int y) { return reinterpret_cast<Pixel*>(data()) + pixelIndex(x, y); }
    const Pixel* pixel(int x, int y) const
    {
        return reinterpret_cast<const Pixel*>(data()) + pixelIndex(x, y);
    }
    // The 64-bit index of pixel (x, y) in the block.
    int64_t pixelIndex(int x, int y) const
    {
        return (int64_t(y) - extents().y0) * width64() + (int64_t(x) - extents().x0);
    }

    void fill(float value, const Extents& window = Extents()) override;
    void fill(float r, float g, float b, float a, const Extents& window = Extents()) override;
    void fill(float r, float g, float b, const Extents& window = Extents()) override;
    void clear(const Extents& window = Extents()) override;
    void logToLinear(const Extents& window = Extents()) override;
    void linearToLog(const Extents& window = Extents()) override;
    void fillAlpha(float value, const Extents& window = Extents()) override;
    void invertAlpha(const Extents& window = Extents()) override;

    void setValue(int x, int y, float value) override;
    void setRGBA(int x, int y, float r, float g, float b, float a) override;
    void setRGB(int x, int y, float r, float g, float b) override;

    void setPixel(int x, int y, const PixelAF& pixel) override;
    void setPixel(int x, int y, const PixelRGBAF& pixel) override;
    void setPixel(int x, int y, const PixelRGBF& pixel) override;
    void setPixel(int x, int y, const PixelA16& pixel) override;
    void setPixel(int x, int y, const PixelRGBA16& pixel) override;
    void setPixel(int x, int y, const PixelRGB16& pixel) override;
    void setPixel(int x, int y, const PixelRGB10& pixel) override;
    void setPixel(int x, int y, const PixelA8& pixel) override;
    void setPixel(int x, int y, const PixelRGBA8& pixel) override;
    void setPixel(int x, int y, const PixelRGB8& pixel) override;
    void setPixel(int x, int y, const PixelRGBA10& pixel) override;

    void setRed(int x, int y, float value) override;
    void setGreen(int x, int y, float value) override;
    void setBlue(int x, int y, float value) override;
    void setAlpha(int x, int y, float value) override;

    void pixelText(int x, int y, std::string& text) const override;

    void getAlpha(int x, int y, float& a) const override;
    void getRGBA(int x, int y, float& r, float& g, float& b, float& a) const override;
    void getRGB(int x, int y, float& r, float& g, float& b) const override;

    void convertTo(RasterType<PixelAF>& destination) const override;
    void convertTo(RasterType<PixelRGBAF>& destination) const override;
    void convertTo(RasterType<PixelRGBF>& destination) const override;
    void convertTo(RasterType<PixelA16>& destination) const override;
    void convertTo(RasterType<PixelRGBA16>& destination) const override;
    void convertTo(RasterType<PixelRGB16>& destination) const override;
    void convertTo(RasterType<PixelRGBA10>& destination) const override;
    void convertTo(RasterType<PixelRGB10>& destination) const override;
    void convertTo(RasterType<PixelA8>& destination) const override;
    void convertTo(RasterType<PixelRGBA8>& destination) const override;
    void convertTo(RasterType<PixelRGB8>& destination) const override;
    void convertTo(Raster& destination) const override;

    void convertFrom(const RasterType<PixelAF>& source) override;
    void convertFrom(const RasterType<PixelRGBAF>& source) override;
    void convertFrom(const RasterType<PixelRGBF>& source) override;
    void convertFrom(const RasterType<PixelA16>& source) override;
    void convertFrom(const RasterType<PixelRGBA16>& source) override;
    void convertFrom(const RasterType<PixelRGB16>& source) override;
    void convertFrom(const RasterType<PixelRGBA10>& source) override;
    void convertFrom(const RasterType<PixelRGB10>& source) override;
    void convertFrom(const RasterType<PixelA8>& source) override;
    void convertFrom(const RasterType<PixelRGBA8>& source) override;
    void convertFrom(const RasterType<PixelRGB8>& source) override;

    // source.convertTo(*this): the source's pixels converted, over the
    // overlap of the windows. Nothing when either raster has no block.
    void copyFrom(const Raster& source) override;
};

// Calls f.template operator()<Pixel>() for the structure of the code, for
// example with a lambda []<class P>() { ... }; false, nothing called, for a
// code that is no pixel structure.
template <class F>
bool withPixelStructure(int32_t code, F&& f)
{
    switch (code)
    {
    case Pix::RGB8_: f.template operator()<PixelRGB8>(); return true;
    case Pix::RGBA8_: f.template operator()<PixelRGBA8>(); return true;
    case Pix::A8_: f.template operator()<PixelA8>(); return true;
    case Pix::RGB16_: f.template operator()<PixelRGB16>(); return true;
    case Pix::RGBA16_: f.template operator()<PixelRGBA16>(); return true;
    case Pix::A16_: f.template operator()<PixelA16>(); return true;
    case Pix::RGBF_: f.template operator()<PixelRGBF>(); return true;
    case Pix::RGBAF_: f.template operator()<PixelRGBAF>(); return true;
    case Pix::AF_: f.template operator()<PixelAF>(); return true;
    case Pix::RGB10_: f.template operator()<PixelRGB10>(); return true;
    case Pix::RGBA10_: f.template operator()<PixelRGBA10>(); return true;
    default: return false;
    }
}

// A new RasterType of the structure with that code and window, allocated
// when asked (a failed allocation leaves it without a block); null for a
// code that is no pixel structure (group codes included). The caller owns it.
Raster* createRaster(const std::string& name, int32_t pixelType, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                     bool allocate);
Raster* createRasterFromRect(const std::string& name, int32_t pixelType, const Extents& window, bool allocate);

#define KV_DECLARE_RASTER_TYPE(P) extern template class RasterType<P>;
KV_FOR_EACH_PIXEL_STRUCTURE(KV_DECLARE_RASTER_TYPE)
#undef KV_DECLARE_RASTER_TYPE
