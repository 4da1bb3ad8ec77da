#include "raster/PixelTypes.h"

#include "utils/KvAssert.h"

#include <cmath>

namespace Pix
{

namespace
{

struct TypeInfo
{
    int32_t code;
    const char* name;
    const char* description;
    int channels;
    int bits;
    int bytes;
    bool alpha;
};

// Pixel structures first, then the groups (which have no depth or size).
constexpr TypeInfo TYPES[] = {
    {RGB8_, "RGB8", "8-bit RGB Pixel", 3, 8, 4, false},
    {RGBA8_, "RGBA8", "8-bit RGBA Pixel", 4, 8, 4, true},
    {A8_, "A8", "8-bit Alpha Pixel", 1, 8, 1, true},
    {RGB16_, "RGB16", "16-bit RGB Pixel", 3, 16, 6, false},
    {RGBA16_, "RGBA16", "16-bit RGBA Pixel", 4, 16, 8, true},
    {A16_, "A16", "16-bit Alpha Pixel", 1, 16, 2, true},
    {RGBF_, "RGBF", "Floating-point RGB Pixel", 3, 32, 12, false},
    {RGBAF_, "RGBAF", "Floating-point RGBA Pixel", 4, 32, 16, true},
    {AF_, "AF", "Floating-point Alpha Pixel", 1, 32, 4, true},
    {RGB10_, "RGB10", "10-bit RGB Pixel", 3, 10, 4, false},
    {RGBA10_, "RGBA10", "10-bit RGBA Pixel", 4, 10, 4, true},
    {ANY_, "ANY", "Any Pixel", 0, 0, 0, false},
    {ANY8_, "ANY8", "8-bit Pixel", 0, 0, 0, false},
    {ANY16_, "ANY16", "16-bit Pixel", 0, 0, 0, false},
    {ANYF_, "ANYF", "Floating-point Pixel", 0, 0, 0, false},
    {ANY10_, "ANY10", "10-bit Pixel", 0, 0, 0, false},
    {ANYRGB_, "ANYRGB", "RGB Pixel", 3, 0, 0, false},
    {ANYRGBA_, "ANYRGBA", "RGBA Pixel", 4, 0, 0, false},
};

const TypeInfo* find(int32_t code)
{
    for (const TypeInfo& info : TYPES)
        if (info.code == code)
            return &info;
    return nullptr;
}

bool isGroup(int32_t code)
{
    return code == ANY_ || code == ANY8_ || code == ANY16_ || code == ANYF_ || code == ANY10_ ||
           code == ANYRGB_ || code == ANYRGBA_;
}

// Mean of three normalised codes, quantised back to 0..M.
template <uint32_t M>
uint32_t mean(uint32_t r, uint32_t g, uint32_t b, float scale)
{
    const float m = (float(r) * scale + float(g) * scale + float(b) * scale) / 3.0f;
    const double x = std::floor(double(m) * double(M) + 0.5);
    if (!(x > 0.0))
        return 0;
    if (x >= double(M))
        return M;
    return uint32_t(x);
}

} // namespace

bool isPixelStructure(int32_t code)
{
    const TypeInfo* info = find(code);
    return info != nullptr && info->bytes > 0;
}

int bytesPerPixel(int32_t code)
{
    const TypeInfo* info = find(code);
    return info ? info->bytes : 0;
}

int bitsPerChannel(int32_t code)
{
    const TypeInfo* info = find(code);
    return info ? info->bits : 0;
}

int numChannels(int32_t code)
{
    const TypeInfo* info = find(code);
    return info ? info->channels : 0;
}

bool hasAlpha(int32_t code)
{
    const TypeInfo* info = find(code);
    return info != nullptr && info->alpha;
}

const char* typeName(int32_t code)
{
    const TypeInfo* info = find(code);
    return info ? info->name : "Unknown";
}

const char* typeDescription(int32_t code)
{
    const TypeInfo* info = find(code);
    return info ? info->description : "Unknown";
}

int32_t typeFromName(const std::string& name)
{
    for (const TypeInfo& info : TYPES)
        if (name == info.name)
            return info.code;
    return INVALID_;
}

int32_t typeFromChannels(int channels, int bits)
{
    int column;
    if (bits <= 8)
        column = 0;
    else if (bits <= 10)
        column = 1;
    else if (bits <= 16)
        column = 2;
    else if (bits <= 32)
        column = 3;
    else
        return INVALID_;

    static constexpr int32_t ALPHA[] = {A8_, A16_, A16_, AF_};
    static constexpr int32_t RGB[] = {RGB8_, RGB10_, RGB16_, RGBF_};
    static constexpr int32_t RGBA[] = {RGBA8_, RGBA10_, RGBA16_, RGBAF_};
    switch (channels)
    {
    case 1: return ALPHA[column];
    case 3: return RGB[column];
    case 4: return RGBA[column];
    default: return INVALID_;
    }
}

int32_t convertType(int32_t type, int32_t target)
{
    if (target == ANY_)
        return type;
    if (!isGroup(target))
        return target;
    if (!isPixelStructure(type))
    {
        KV_ASSERT(false);
        return target;
    }

    const int channels = numChannels(type);
    const int bits = bitsPerChannel(type);
    switch (target)
    {
    case ANY8_: return typeFromChannels(channels, 8);
    case ANY16_: return typeFromChannels(channels, 16);
    case ANYF_: return typeFromChannels(channels, 32);
    // The only 10-bit type with alpha is RGBA10.
    case ANY10_: return typeFromChannels(channels == 1 ? 4 : channels, 10);
    case ANYRGB_: return typeFromChannels(3, bits);
    case ANYRGBA_: return typeFromChannels(4, bits);
    default: return target;
    }
}

uint8_t averageOfThree(uint8_t r, uint8_t g, uint8_t b)
{
    return uint8_t(mean<255>(r, g, b, 1.0f / 255.0f));
}

uint16_t averageOfThree(uint16_t r, uint16_t g, uint16_t b)
{
    return uint16_t(mean<65535>(r, g, b, 1.0f / 65535.0f));
}

} // namespace Pix
