#pragma once

#include "raster/FilterRasterScaler.h"

// The filter scaler offered as one "Spline Filter" entry, whatever its
// filter. Its clone is a plain FilterRasterScaler with the same filter.
class SplineFilterRasterScaler : public FilterRasterScaler
{
public:
    static constexpr const char* TYPE = "SplineFilter";

    explicit SplineFilterRasterScaler(int32_t filter) : FilterRasterScaler(filter) {}

    std::string getType() const override { return TYPE; }
    std::string getDisplayName() const override { return "Spline Filter"; }
};
