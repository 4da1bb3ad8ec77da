#include "raster/ColourSpace.h"

#include <algorithm>
#include <cmath>

namespace {

// 16/255 and 128/255 as stored single-precision constants.
constexpr float kLumaOffset = 0.062745098f;
constexpr float kChromaOffset = 0.50196078f;

constexpr double kEpsilon = 1e-6;

float clampUnit(float x)
{
    double d = x;
    if (d < 0.0)
        return 0.0f;
    if (d > 1.0)
        return 1.0f;
    return x;
}

// Brings a hue in degrees into [0, 360) in double precision; the single
// precision result may round up to 360 for a hue a hair below 0.
double wrapHue(double h)
{
    h = std::fmod(h, 360.0);
    if (h < 0.0)
        h += 360.0;
    return h;
}

float hueToValue(float m1, float m2, float hue)
{
    float h = static_cast<float>(wrapHue(hue));
    if (h < 60.0f)
        return (m2 - m1) * h / 60.0f + m1;
    if (h < 180.0f)
        return m2;
    if (h < 240.0f)
        return (m2 - m1) * (240.0f - h) / 60.0f + m1;
    return m1;
}

// Hue in degrees of a colour whose largest and smallest components are max
// and min (max > min), with red, green and blue in the regions
// 0, 2 and 4 (times 60 degrees).
float hueFromHexcone(float r, float g, float b, float max, float min)
{
    float d = max - min;
    float rc = (max - r) / d;
    float gc = (max - g) / d;
    float bc = (max - b) / d;
    float h;
    if (std::fabs(r - max) < kEpsilon)
        h = bc - gc;
    else if (std::fabs(g - max) < kEpsilon)
        h = 2.0f + rc - bc;
    else
        h = 4.0f + gc - rc;
    return static_cast<float>(wrapHue(static_cast<double>(h) * 60.0));
}

}  // namespace

bool rgbToYCbCr(float r, float g, float b, float& y, float& cb, float& cr)
{
    y = 0.257f * r + 0.504f * g + 0.098f * b + kLumaOffset;
    cb = 0.439f * b - (0.148f * r + 0.291f * g) + kChromaOffset;
    cr = 0.439f * r - 0.368f * g - 0.071f * b + kChromaOffset;
    return true;
}

bool ycbcrToRGB(float y, float cb, float cr, float& r, float& g, float& b)
{
    float yy = (y - kLumaOffset) * 1.164f;
    float cbb = cb - kChromaOffset;
    float crr = cr - kChromaOffset;
    r = clampUnit(yy + 1.596f * crr);
    g = clampUnit(yy - 0.813f * crr - 0.392f * cbb);
    b = clampUnit(yy + 2.017f * cbb);
    return true;
}

bool rgbToYUV(float r, float g, float b, float& y, float& u, float& v)
{
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    u = 0.436f * b - (0.147f * r + 0.289f * g);
    v = 0.615f * r - 0.515f * g - 0.1f * b;
    return true;
}

bool yuvToRGB(float y, float u, float v, float& r, float& g, float& b)
{
    r = y + 1.14f * v;
    g = y - 0.394f * u - 0.581f * v;
    b = y + 2.032f * u;
    return true;
}

bool rgbToYIQ(float r, float g, float b, float& y, float& i, float& q)
{
    y = 0.299f * r + 0.587f * g + 0.114f * b;
    i = 0.596f * r - 0.274f * g - 0.322f * b;
    q = 0.212f * r - 0.523f * g + 0.311f * b;
    return true;
}

bool yiqToRGB(float y, float i, float q, float& r, float& g, float& b)
{
    r = y + 0.956f * i + 0.621f * q;
    g = y - 0.272f * i - 0.647f * q;
    b = y - 1.105f * i + 1.702f * q;
    return true;
}

bool rgbToLumaChromaticity(float r, float g, float b, float& luma, float& rc, float& gc)
{
    luma = 0.588f * g + 0.114f * r + 0.298f * b;
    float sum = r + g + b;
    if (sum > 0.0f) {
        float k = 1.0f / sum;
        rc = k * r;
        gc = k * g;
    } else {
        rc = 0.0f;
        gc = 0.0f;
    }
    return true;
}

bool rgbToHSV(float r, float g, float b, float& h, float& s, float& v)
{
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    v = max;
    s = std::fabs(max) < kEpsilon ? 0.0f : (max - min) / max;
    if (std::fabs(s) < kEpsilon) {
        h = 0.0f;
        return true;
    }
    h = hueFromHexcone(r, g, b, max, min);
    return true;
}

bool hsvToRGB(float h, float s, float v, float& r, float& g, float& b)
{
    if (std::fabs(s) < kEpsilon) {
        r = g = b = v;
        return true;
    }
    float e = static_cast<float>(wrapHue(h)) / 60.0f;
    // A non-finite hue would make the truncation undefined; it stays in
    // sector 0 and its NaN carries into the result instead.
    int sector = std::isfinite(e) ? static_cast<int>(e) : 0;
    float f = e - static_cast<float>(sector);
    // A hue a hair below 0 wraps to exactly 360 in single precision.
    if (sector >= 6)
        sector = 0;
    float p = (1.0f - s) * v;
    float q = (1.0f - f * s) * v;
    float t = (f * s + (1.0f - s)) * v;
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    return true;
}

bool rgbToHSL(float r, float g, float b, float& h, float& l, float& s)
{
    float max = std::max({r, g, b});
    float min = std::min({r, g, b});
    l = (max + min) * 0.5f;
    float d = max - min;
    if (std::fabs(d) < kEpsilon) {
        s = 0.0f;
        h = 0.0f;
        return true;
    }
    s = l < 0.5f ? d / (max + min) : d / (2.0f - max - min);
    float hh;
    if (std::fabs(r - max) < kEpsilon)
        hh = (g - b) / d;
    else if (std::fabs(g - max) < kEpsilon)
        hh = (b - r) / d + 2.0f;
    else
        hh = (r - g) / d + 4.0f;
    h = static_cast<float>(wrapHue(static_cast<double>(hh) * 60.0));
    return true;
}

bool hslToRGB(float h, float l, float s, float& r, float& g, float& b)
{
    if (std::fabs(s) < kEpsilon) {
        r = g = b = l;
        return true;
    }
    float m2 = l <= 0.5f ? l * s + l : l + s - l * s;
    float m1 = l + l - m2;
    r = hueToValue(m1, m2, h + 120.0f);
    g = hueToValue(m1, m2, h);
    b = hueToValue(m1, m2, h - 120.0f);
    return true;
}
