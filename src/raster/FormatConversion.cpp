#include "raster/FormatConversion.h"

#include "utils/KvAssert.h"

#include <algorithm>
#include <cmath>

namespace
{

// Float to int by truncation, saturating instead of leaving the result
// undefined when a degenerate rectangle (zero width after clipping) makes a
// scale infinite.
int32_t toInt(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// floor(q + 0.5) with q already rounded to single precision.
int32_t roundHalfUp(float q)
{
    return toInt(std::floor(static_cast<double>(q) + 0.5));
}

// Widths and heights multiplied as integers, then taken to float; 64-bit so
// that huge formats do not overflow.
float productF(int32_t a, int32_t b)
{
    return static_cast<float>(static_cast<int64_t>(a) * static_cast<int64_t>(b));
}

int32_t widthOf(const IntRectangle& r)
{
    return r.xmax - r.xmin + 1;
}

int32_t heightOf(const IntRectangle& r)
{
    return r.ymax - r.ymin + 1;
}

} // namespace

bool FormatConversion::calculateCrop(int32_t cropType, const IntRectangle& sourceWindow, float sourceAspect,
                                     const IntRectangle& destinationRect, float destinationAspect, int32_t xOffset,
                                     int32_t yOffset, float scale, IntRectangle& sourceCrop,
                                     IntRectangle& destinationCrop)
{
    if (static_cast<uint32_t>(cropType) > CUSTOM_)
        return false;

    const int32_t sW = widthOf(sourceWindow);
    const int32_t sH = heightOf(sourceWindow);
    const int32_t dW = widthOf(destinationRect);
    const int32_t dH = heightOf(destinationRect);
    const float ps = sourceAspect;
    const float pd = destinationAspect;

    switch (cropType) {
    case ANAMORPHIC_:
        sourceCrop = sourceWindow;
        destinationCrop = destinationRect;
        return true;

    case PILLARBOX_:
    case LETTERBOX_: {
        sourceCrop = sourceWindow;
        const float p = productF(dW, sH) * pd;
        const float q = productF(sW, dH) * ps;
        if (p > q) {
            // The destination is wider: bars at the sides.
            const int32_t t = roundHalfUp(q / (static_cast<float>(sH) * pd));
            const int32_t left = (dW - t) >> 1;
            destinationCrop = IntRectangle(left, left + t - 1, 0, dH - 1);
        } else if (p < q) {
            const int32_t t = roundHalfUp(p / (static_cast<float>(sW) * ps));
            const int32_t bottom = (dH - t) >> 1;
            destinationCrop = IntRectangle(0, dW - 1, bottom, bottom + t - 1);
        } else {
            destinationCrop = destinationRect;
        }
        return true;
    }

    case CROP14X9_: {
        IntRectangle cut = sourceWindow;
        const float a = productF(14, sH);
        const float b = productF(9, sW) * ps;
        if (a > b) {
            const int32_t m = roundHalfUp(productF(9, sW) * ps / 14.0f);
            const int32_t bottom = (sH - m) >> 1;
            cut = IntRectangle(0, sW - 1, bottom, bottom + m - 1);
        } else if (b > a) {
            const int32_t w = roundHalfUp(productF(14, sH) / (ps * 9.0f));
            const int32_t left = (sW - w) >> 1;
            cut = IntRectangle(left, left + w - 1, 0, sH - 1);
        }
        const bool ok = calculateCrop(PILLARBOX_, cut, sourceAspect, destinationRect, destinationAspect, xOffset,
                                      yOffset, scale, sourceCrop, destinationCrop);
        if (sourceCrop != cut)
            kvAssertionFailed("FormatConversion.cpp", 86, "FormatConversion::calculateCrop", "sourceCrop == sourceRect");
        return ok;
    }

    case FULLSCREEN_: {
        destinationCrop = destinationRect;
        const float p = productF(dW, sH) * pd;
        const float q = productF(sW, dH) * ps;
        if (p > q) {
            // The destination is wider: cut the source top and bottom.
            const int32_t h = roundHalfUp(q / (static_cast<float>(dW) * pd));
            const int32_t bottom = (sH - h) >> 1;
            sourceCrop = IntRectangle(0, sW - 1, bottom, bottom + h - 1);
        } else if (p < q) {
            const int32_t w = roundHalfUp(p / (static_cast<float>(dH) * ps));
            const int32_t left = (sW - w) >> 1;
            sourceCrop = IntRectangle(left, left + w - 1, 0, sH - 1);
        } else {
            sourceCrop = sourceWindow;
        }
        return true;
    }

    default: { // CUSTOM_
        const float s = scale;
        const float e = static_cast<float>(std::floor(static_cast<double>(static_cast<float>(dW) * s) + 0.5));
        const float f = static_cast<float>(std::floor(static_cast<double>(static_cast<float>(dH) * s / pd) + 0.5));
        const int32_t x0 =
            toInt(std::floor(static_cast<double>((static_cast<float>(sW) - e) * 0.5f + 0.5f))) + xOffset;
        const int32_t y0 =
            toInt(std::floor(static_cast<double>((static_cast<float>(sH) / ps - f) * 0.5f + 0.5f))) + yOffset;
        const int32_t y1 = toInt(std::floor(static_cast<double>(static_cast<float>(y0) + f - 1.0f + 0.5f)));
        const int32_t x1 = toInt(std::floor(static_cast<double>(static_cast<float>(x0) + e - 1.0f + 0.5f)));

        IntRectangle crop(std::max(x0, sourceWindow.xmin), std::min(x1, sourceWindow.xmax),
                          std::max(y0, sourceWindow.ymin), std::min(y1, sourceWindow.ymax));
        sourceCrop = crop;
        destinationCrop = IntRectangle(toInt(std::ceil(static_cast<float>(crop.xmin - x0) / s)),
                                       toInt(std::floor(static_cast<float>(crop.xmax - x0) / s)),
                                       toInt(std::ceil(static_cast<float>(crop.ymin - y0) / s)),
                                       toInt(std::floor(static_cast<float>(crop.ymax - y0) / s)));
        return true;
    }
    }
}

bool FormatConversion::calculateSourceWindow(int32_t cropType, const IntRectangle& sourceWindow, float sourceAspect,
                                             const IntRectangle& destinationRect, float destinationAspect,
                                             int32_t xOffset, int32_t yOffset, float scale, IntRectangle& result)
{
    IntRectangle s;
    IntRectangle d;
    if (!calculateCrop(cropType, sourceWindow, sourceAspect, destinationRect, destinationAspect, xOffset, yOffset,
                       scale, s, d))
        return false;

    const float xs = static_cast<float>(widthOf(s)) / static_cast<float>(widthOf(d));
    const float ys = static_cast<float>(heightOf(s)) / static_cast<float>(heightOf(d));
    const float xo = static_cast<float>(s.xmin) - static_cast<float>(d.xmin) * xs;
    const float yo = static_cast<float>(s.ymin) - static_cast<float>(d.ymin) * ys;

    result = IntRectangle(toInt(std::ceil(static_cast<float>(destinationRect.xmin) * xs + xo)),
                          toInt(std::floor(static_cast<float>(destinationRect.xmax) * xs + xo)),
                          toInt(std::ceil(static_cast<float>(destinationRect.ymin) * ys + yo)),
                          toInt(std::floor(static_cast<float>(destinationRect.ymax) * ys + yo)));
    return true;
}
