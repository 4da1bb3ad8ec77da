#pragma once

#include <string>

// One entry of the short list of scaler types offered by name: the type key
// (the getType() text of the class) and the display name that class gives.
struct ScalerTypeEntry
{
    const char* typeKey = nullptr;
    std::string displayName;
};

// The four entries, in this order: nearest neighbour ("Simple"), box filter
// ("BoxFilter"), spline filter with the Lanczos filter ("SplineFilter") and
// edge preserving ("Iterative"). Built on first use from scalers of those
// classes; read-only afterwards, safe from any thread.
const ScalerTypeEntry& scalerTypeTable(int index);
inline constexpr int NUM_SCALER_TYPES = 4;

// The scaler whose getType() equals a type key of the list (the spline entry
// with the Lanczos filter, as the list itself builds it); null for any other
// text. The caller owns it.
class RasterScaler;
RasterScaler* createScalerFromTypeKey(const std::string& typeKey);
