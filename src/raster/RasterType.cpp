#include "raster/RasterType.h"

#include <charconv>
#include <cstdio>

namespace
{

using namespace PixelChannel;

// Writing rule of an integer depth.
template <class P>
typename P::Channel code(float v)
{
    return typename P::Channel(quantise<P::MAX>(double(v)));
}

// Normalised read of one stored channel.
template <class P>
float norm(typename P::Channel c)
{
    if constexpr (P::BITS == 32)
        return c;
    else
        return float(c) * P::SCALE;
}

template <class P>
void writeGrey(P& p, float v)
{
    if constexpr (P::BITS == 32)
        p.r = p.g = p.b = v;
    else if constexpr (P::BITS == 10)
    {
        const uint32_t c = toCode10(v);
        p.word = packWord(c, c, c, 0);
    }
    else
        p.r = p.g = p.b = code<P>(v);
}

template <class P>
void writeColour(P& p, float r, float g, float b, uint32_t alpha2)
{
    if constexpr (P::BITS == 32)
    {
        p.r = r;
        p.g = g;
        p.b = b;
    }
    else if constexpr (P::BITS == 10)
        p.word = packWord(toCode10(r), toCode10(g), toCode10(b), alpha2);
    else
    {
        p.r = code<P>(r);
        p.g = code<P>(g);
        p.b = code<P>(b);
    }
}

// Alpha of an RGBA structure.
template <class P>
void writeAlpha(P& p, float a)
{
    if constexpr (P::BITS == 32)
        p.a = a;
    else if constexpr (P::BITS == 10)
        p.setAlpha(toAlpha2(a));
    else
        p.a = code<P>(a);
}

template <class P>
void writeSingle(P& p, float v)
{
    if constexpr (P::BITS == 32)
        p.a = v;
    else
        p.a = code<P>(v);
}

template <class P>
float readAlpha(const P& p)
{
    if constexpr (P::LAYOUT == PixelLayout::RGB)
        return 1.0f;
    else if constexpr (P::BITS == 10)
        return fromAlpha2(p.alpha());
    else
        return norm<P>(p.a);
}

template <class P>
void readColour(const P& p, float& r, float& g, float& b)
{
    if constexpr (P::LAYOUT == PixelLayout::ALPHA)
        r = g = b = norm<P>(p.a);
    else if constexpr (P::BITS == 10)
    {
        r = float(p.red()) * P::SCALE;
        g = float(p.green()) * P::SCALE;
        b = float(p.blue()) * P::SCALE;
    }
    else
    {
        r = norm<P>(p.r);
        g = norm<P>(p.g);
        b = norm<P>(p.b);
    }
}

void appendInt(std::string& text, long long v)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), v);
    text.append(buffer, result.ptr);
}

// As printf's "%g", whatever the locale.
void appendFloat(std::string& text, float v)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), double(v), std::chars_format::general, 6);
    text.append(buffer, result.ptr);
}

template <class... Values>
void formatPixel(std::string& text, const char* name, Values... values)
{
    text = name;
    text += '(';
    bool first = true;
    auto add = [&](auto v) {
        if (!first)
            text += ", ";
        first = false;
        if constexpr (std::is_floating_point_v<decltype(v)>)
            appendFloat(text, v);
        else
            appendInt(text, (long long)v);
    };
    (add(values), ...);
    text += ')';
}

} // namespace

template <class Pixel>
RasterType<Pixel>::RasterType(const Raster& source, bool allocateNow)
    : Raster(source)
{
    setPixelType(Pixel::CODE);
    if (allocateNow && allocate() && source.hasPixels())
        source.convertTo(*this);
}

template <class Pixel>
RasterType<Pixel>::RasterType(const std::string& name, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                              bool allocateNow)
    : Raster(name, x0, x1, y0, y1)
{
    setPixelType(Pixel::CODE);
    if (allocateNow)
        allocate();
}

template <class Pixel>
RasterType<Pixel>::RasterType(const std::string& name, int32_t width, int32_t height, bool allocateNow)
    : Raster(name, width, height)
{
    setPixelType(Pixel::CODE);
    if (allocateNow)
        allocate();
}

template <class Pixel>
RasterType<Pixel>::~RasterType() = default;

template <class Pixel>
Raster* RasterType<Pixel>::clone(bool copyPixels) const
{
    return new RasterType<Pixel>(*this, copyPixels);
}

template <class Pixel>
void RasterType<Pixel>::copyFrom(const Raster& source)
{
    if (!hasPixels() || !source.hasPixels())
        return;
    source.convertTo(*this);
}

template <class Pixel>
void RasterType<Pixel>::setValue(int x, int y, float value)
{
    setAlpha(x, y, value);
}

template <class Pixel>
void RasterType<Pixel>::setRGBA(int x, int y, float r, float g, float b, float a)
{
    Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
        writeSingle(p, a);
    else if constexpr (Pixel::LAYOUT == PixelLayout::RGB)
        writeColour(p, r, g, b, 0);
    else if constexpr (Pixel::BITS == 10)
        writeColour(p, r, g, b, toAlpha2(a));
    else
    {
        writeColour(p, r, g, b, 0);
        writeAlpha(p, a);
    }
}

template <class Pixel>
void RasterType<Pixel>::setRGB(int x, int y, float r, float g, float b)
{
    Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
    {
        if constexpr (Pixel::BITS == 32)
            p.a = (r + g + b) / 3.0f;
        else
            p.a = Pix::averageOfThree(code<Pixel>(r), code<Pixel>(g), code<Pixel>(b));
    }
    else if constexpr (Pixel::LAYOUT == PixelLayout::RGB)
        writeColour(p, r, g, b, 0);
    else if constexpr (Pixel::BITS == 10)
        writeColour(p, r, g, b, 3);
    else
    {
        writeColour(p, r, g, b, 0);
        p.a = Pixel::BITS == 32 ? 1.0f : typename Pixel::Channel(Pixel::MAX);
    }
}

template <class Pixel>
void RasterType<Pixel>::setRed(int x, int y, float value)
{
    Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
        writeSingle(p, value);
    else if constexpr (Pixel::BITS == 10)
        p.setRed(toCode10(value));
    else if constexpr (Pixel::BITS == 32)
        p.r = value;
    else
        p.r = code<Pixel>(value);
}

template <class Pixel>
void RasterType<Pixel>::setGreen(int x, int y, float value)
{
    Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
        writeSingle(p, value);
    else if constexpr (Pixel::BITS == 10)
        p.setGreen(toCode10(value));
    else if constexpr (Pixel::BITS == 32)
        p.g = value;
    else
        p.g = code<Pixel>(value);
}

template <class Pixel>
void RasterType<Pixel>::setBlue(int x, int y, float value)
{
    Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
        writeSingle(p, value);
    else if constexpr (Pixel::BITS == 10)
        p.setBlue(toCode10(value));
    else if constexpr (Pixel::BITS == 32)
        p.b = value;
    else
        p.b = code<Pixel>(value);
}

// An alpha written to a structure without one makes the pixel grey.
template <class Pixel>
void RasterType<Pixel>::setAlpha(int x, int y, float value)
{
    Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
        writeSingle(p, value);
    else if constexpr (Pixel::LAYOUT == PixelLayout::RGB)
        writeGrey(p, value);
    else
        writeAlpha(p, value);
}

template <class Pixel>
void RasterType<Pixel>::getAlpha(int x, int y, float& a) const
{
    a = readAlpha(*pixel(x, y));
}

template <class Pixel>
void RasterType<Pixel>::getRGBA(int x, int y, float& r, float& g, float& b, float& a) const
{
    const Pixel& p = *pixel(x, y);
    readColour(p, r, g, b);
    a = readAlpha(p);
}

template <class Pixel>
void RasterType<Pixel>::getRGB(int x, int y, float& r, float& g, float& b) const
{
    readColour(*pixel(x, y), r, g, b);
}

template <class Pixel>
void RasterType<Pixel>::pixelText(int x, int y, std::string& text) const
{
    const Pixel& p = *pixel(x, y);
    if constexpr (Pixel::LAYOUT == PixelLayout::ALPHA)
        formatPixel(text, Pixel::NAME, p.a);
    else if constexpr (Pixel::BITS == 10 && Pixel::LAYOUT == PixelLayout::RGBA)
        formatPixel(text, Pixel::NAME, p.red(), p.green(), p.blue(), p.alpha() * 341u);
    else if constexpr (Pixel::BITS == 10)
        formatPixel(text, Pixel::NAME, p.red(), p.green(), p.blue());
    else if constexpr (Pixel::LAYOUT == PixelLayout::RGBA)
        formatPixel(text, Pixel::NAME, p.r, p.g, p.b, p.a);
    else
        formatPixel(text, Pixel::NAME, p.r, p.g, p.b);
}

Raster* createRaster(const std::string& name, int32_t pixelType, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                     bool allocate)
{
    Raster* raster = nullptr;
    withPixelStructure(pixelType, [&]<class P>() { raster = new RasterType<P>(name, x0, x1, y0, y1, allocate); });
    return raster;
}

Raster* createRasterFromRect(const std::string& name, int32_t pixelType, const Extents& window, bool allocate)
{
    return createRaster(name, pixelType, window.x0, window.x1, window.y0, window.y1, allocate);
}

#define KV_INSTANTIATE_RASTER_TYPE(P) template class RasterType<P>;
KV_FOR_EACH_PIXEL_STRUCTURE(KV_INSTANTIATE_RASTER_TYPE)
#undef KV_INSTANTIATE_RASTER_TYPE
