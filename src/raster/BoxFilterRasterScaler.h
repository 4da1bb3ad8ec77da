#pragma once

#include "raster/FilterRasterScaler.h"

// The filter scaler with the box filter, as thumbnails use it. Its clone is
// a plain FilterRasterScaler with the box filter.
class BoxFilterRasterScaler : public FilterRasterScaler
{
public:
    static constexpr const char* TYPE = "BoxFilter";

    BoxFilterRasterScaler() : FilterRasterScaler(BOX) {}

    std::string getType() const override { return TYPE; }
};
