#pragma once

#include "raster/PixelTypes.h"

#include <cmath>
#include <cstdint>

// The eleven pixel structures that rasters are made of. Each is exactly the
// bytes of one stored pixel, so a row is an array of them and a pixel block
// can go to OpenGL unchanged with GL_TYPE and GL_FORMAT. Each carries its
// facts as constants, so that pixel routines are written once as templates
// and instantiated per structure.
//
// Integer channels read as code x SCALE (the single-precision reciprocal of
// the largest code MAX); a float v is written as floor(v x MAX + 0.5) in
// double precision, clamped to 0..MAX. Float channels take any value
// unchanged.

enum class PixelLayout
{
    RGB,   // three colour channels; alpha reads as full
    RGBA,  // three colour channels and alpha
    ALPHA, // one channel, at once red, green, blue and alpha
};

namespace PixelChannel
{
inline constexpr float SCALE8 = 1.0f / 255.0f;
inline constexpr float SCALE10 = 1.0f / 1023.0f;
inline constexpr float SCALE16 = 1.0f / 65535.0f;

// floor(v x M + 0.5) clamped to 0..M, worked in double precision; a value
// that is not a number gives 0.
template <uint32_t M>
inline uint32_t quantise(double v)
{
    const double x = std::floor(v * double(M) + 0.5);
    if (!(x > 0.0))
        return 0;
    if (x >= double(M))
        return M;
    return uint32_t(x);
}

inline uint8_t toCode8(float v) { return uint8_t(quantise<255>(double(v))); }
inline uint32_t toCode10(float v) { return quantise<1023>(double(v)); }
inline uint16_t toCode16(float v) { return uint16_t(quantise<65535>(double(v))); }

// The 2-bit alpha of the packed 10-bit word: written as the top two bits of
// the 10-bit code, read as the 10-bit value a x 341.
inline uint32_t toAlpha2(float v) { return toCode10(v) >> 8; }
inline float fromAlpha2(uint32_t a) { return float(a * 341u) * SCALE10; }

// The packed word: red in bits 22-31, green 12-21, blue 2-11, alpha 0-1.
inline constexpr uint32_t packWord(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return (r << 22) | (g << 12) | (b << 2) | a;
}
} // namespace PixelChannel

struct PixelRGB8
{
    uint8_t r, g, b;
    uint8_t pad; // carries no channel; per-pixel writes leave it alone

    using Channel = uint8_t;
    static constexpr int32_t CODE = Pix::RGB8_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGB;
    static constexpr int BITS = 8;
    static constexpr uint32_t MAX = 255;
    static constexpr float SCALE = PixelChannel::SCALE8;
    static constexpr int GL_TYPE = 0x1401;   // GL_UNSIGNED_BYTE
    static constexpr int GL_FORMAT = 0x1908; // GL_RGBA
    static constexpr const char* NAME = "RGB8";
};

struct PixelRGBA8
{
    uint8_t r, g, b, a;

    using Channel = uint8_t;
    static constexpr int32_t CODE = Pix::RGBA8_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGBA;
    static constexpr int BITS = 8;
    static constexpr uint32_t MAX = 255;
    static constexpr float SCALE = PixelChannel::SCALE8;
    static constexpr int GL_TYPE = 0x1401;
    static constexpr int GL_FORMAT = 0x1908;
    static constexpr const char* NAME = "RGBA8";
};

struct PixelA8
{
    uint8_t a;

    using Channel = uint8_t;
    static constexpr int32_t CODE = Pix::A8_;
    static constexpr PixelLayout LAYOUT = PixelLayout::ALPHA;
    static constexpr int BITS = 8;
    static constexpr uint32_t MAX = 255;
    static constexpr float SCALE = PixelChannel::SCALE8;
    static constexpr int GL_TYPE = 0x1401;
    static constexpr int GL_FORMAT = 0x1906; // GL_ALPHA
    static constexpr const char* NAME = "A8";
};

struct PixelRGB16
{
    uint16_t r, g, b;

    using Channel = uint16_t;
    static constexpr int32_t CODE = Pix::RGB16_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGB;
    static constexpr int BITS = 16;
    static constexpr uint32_t MAX = 65535;
    static constexpr float SCALE = PixelChannel::SCALE16;
    static constexpr int GL_TYPE = 0x1403;   // GL_UNSIGNED_SHORT
    static constexpr int GL_FORMAT = 0x1907; // GL_RGB
    static constexpr const char* NAME = "RGB16";
};

struct PixelRGBA16
{
    uint16_t r, g, b, a;

    using Channel = uint16_t;
    static constexpr int32_t CODE = Pix::RGBA16_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGBA;
    static constexpr int BITS = 16;
    static constexpr uint32_t MAX = 65535;
    static constexpr float SCALE = PixelChannel::SCALE16;
    static constexpr int GL_TYPE = 0x1403;
    static constexpr int GL_FORMAT = 0x1908;
    static constexpr const char* NAME = "RGBA16";
};

struct PixelA16
{
    uint16_t a;

    using Channel = uint16_t;
    static constexpr int32_t CODE = Pix::A16_;
    static constexpr PixelLayout LAYOUT = PixelLayout::ALPHA;
    static constexpr int BITS = 16;
    static constexpr uint32_t MAX = 65535;
    static constexpr float SCALE = PixelChannel::SCALE16;
    static constexpr int GL_TYPE = 0x1403;
    static constexpr int GL_FORMAT = 0x1906;
    static constexpr const char* NAME = "A16";
};

struct PixelRGBF
{
    float r, g, b;

    using Channel = float;
    static constexpr int32_t CODE = Pix::RGBF_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGB;
    static constexpr int BITS = 32;
    static constexpr uint32_t MAX = 1;
    static constexpr float SCALE = 1.0f;
    static constexpr int GL_TYPE = 0x1406; // GL_FLOAT
    static constexpr int GL_FORMAT = 0x1907;
    static constexpr const char* NAME = "RGBF";
};

struct PixelRGBAF
{
    float r, g, b, a;

    using Channel = float;
    static constexpr int32_t CODE = Pix::RGBAF_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGBA;
    static constexpr int BITS = 32;
    static constexpr uint32_t MAX = 1;
    static constexpr float SCALE = 1.0f;
    static constexpr int GL_TYPE = 0x1406;
    static constexpr int GL_FORMAT = 0x1908;
    static constexpr const char* NAME = "RGBAF";
};

struct PixelAF
{
    float a;

    using Channel = float;
    static constexpr int32_t CODE = Pix::AF_;
    static constexpr PixelLayout LAYOUT = PixelLayout::ALPHA;
    static constexpr int BITS = 32;
    static constexpr uint32_t MAX = 1;
    static constexpr float SCALE = 1.0f;
    static constexpr int GL_TYPE = 0x1406;
    static constexpr int GL_FORMAT = 0x1906;
    static constexpr const char* NAME = "AF";
};

// One native-order 32-bit word: red bits 22-31, green 12-21, blue 2-11; bits
// 0-1 are zero when written by the per-pixel operations.
struct PixelRGB10
{
    uint32_t word;

    uint32_t red() const { return word >> 22; }
    uint32_t green() const { return (word >> 12) & 1023u; }
    uint32_t blue() const { return (word >> 2) & 1023u; }
    // Each setter writes its own ten bits and keeps every other bit.
    void setRed(uint32_t v) { word = (v << 22) | (word & 0x003fffffu); }
    void setGreen(uint32_t v) { word = ((v & 1023u) << 12) | (word & ~(1023u << 12)); }
    void setBlue(uint32_t v) { word = ((v & 1023u) << 2) | (word & ~(1023u << 2)); }

    using Channel = uint32_t;
    static constexpr int32_t CODE = Pix::RGB10_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGB;
    static constexpr int BITS = 10;
    static constexpr uint32_t MAX = 1023;
    static constexpr float SCALE = PixelChannel::SCALE10;
    static constexpr int GL_TYPE = 0x8036; // GL_UNSIGNED_INT_10_10_10_2
    static constexpr int GL_FORMAT = 0x1908;
    static constexpr const char* NAME = "RGB10";
};

// As PixelRGB10 with a 2-bit alpha (0..3, 3 opaque) in bits 0-1.
struct PixelRGBA10
{
    uint32_t word;

    uint32_t red() const { return word >> 22; }
    uint32_t green() const { return (word >> 12) & 1023u; }
    uint32_t blue() const { return (word >> 2) & 1023u; }
    uint32_t alpha() const { return word & 3u; }
    void setRed(uint32_t v) { word = (v << 22) | (word & 0x003fffffu); }
    void setGreen(uint32_t v) { word = ((v & 1023u) << 12) | (word & ~(1023u << 12)); }
    void setBlue(uint32_t v) { word = ((v & 1023u) << 2) | (word & ~(1023u << 2)); }
    void setAlpha(uint32_t a2) { word = (a2 & 3u) | (word & ~3u); }

    using Channel = uint32_t;
    static constexpr int32_t CODE = Pix::RGBA10_;
    static constexpr PixelLayout LAYOUT = PixelLayout::RGBA;
    static constexpr int BITS = 10;
    static constexpr uint32_t MAX = 1023;
    static constexpr float SCALE = PixelChannel::SCALE10;
    static constexpr int GL_TYPE = 0x8036;
    static constexpr int GL_FORMAT = 0x1908;
    static constexpr const char* NAME = "RGBA10";
};

static_assert(sizeof(PixelRGB8) == 4 && sizeof(PixelRGBA8) == 4 && sizeof(PixelA8) == 1);
static_assert(sizeof(PixelRGB16) == 6 && sizeof(PixelRGBA16) == 8 && sizeof(PixelA16) == 2);
static_assert(sizeof(PixelRGBF) == 12 && sizeof(PixelRGBAF) == 16 && sizeof(PixelAF) == 4);
static_assert(sizeof(PixelRGB10) == 4 && sizeof(PixelRGBA10) == 4);

// Expands M(Structure) once for each of the eleven structures, in code
// order. Used to instantiate templates per structure.
#define KV_FOR_EACH_PIXEL_STRUCTURE(M) \
    M(PixelRGB8)                       \
    M(PixelRGBA8)                      \
    M(PixelA8)                         \
    M(PixelRGB16)                      \
    M(PixelRGBA16)                     \
    M(PixelA16)                        \
    M(PixelRGBF)                       \
    M(PixelRGBAF)                      \
    M(PixelAF)                         \
    M(PixelRGB10)                      \
    M(PixelRGBA10)
