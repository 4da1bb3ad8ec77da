#include "raster/RasterScaler.h"

#include "raster/BilinearRasterScaler.h"
#include "raster/FilterRasterScaler.h"
#include "raster/IterativeRasterScaler.h"
#include "raster/SimpleRasterScaler.h"
#include "utils/KvAssert.h"

#include <array>
#include <memory>

namespace
{

// Key texts by code, taken from the scalers themselves once.
const std::array<std::string, RasterScaler::NUM_CODES>& keyTexts()
{
    static const std::array<std::string, RasterScaler::NUM_CODES> texts = [] {
        std::array<std::string, RasterScaler::NUM_CODES> t;
        for (int code = 0; code < RasterScaler::NUM_CODES; ++code)
            t[size_t(code)] = std::unique_ptr<RasterScaler>(RasterScaler::create(code))->getName();
        return t;
    }();
    return texts;
}

} // namespace

RasterScaler::~RasterScaler() = default;

bool RasterScaler::scaleQuad(const Raster&, const Quad&, Raster&, const Quad&) { return false; }

RasterScaler* RasterScaler::create(int code)
{
    switch (code)
    {
    case 1: return new BilinearRasterScaler;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return new FilterRasterScaler(code - 2);
    case 9: return new IterativeRasterScaler;
    default: return new SimpleRasterScaler;
    }
}

std::string RasterScaler::nameFromCode(int code)
{
    KV_ASSERT(code >= 0 && code < NUM_CODES);
    if (code < 0 || code >= NUM_CODES)
        return std::string();
    return keyTexts()[size_t(code)];
}

int RasterScaler::codeFromName(const std::string& name)
{
    int found = 0;
    const auto& texts = keyTexts();
    for (int code = 0; code < NUM_CODES; ++code)
        if (texts[size_t(code)] == name)
            found = code;
    return found;
}
