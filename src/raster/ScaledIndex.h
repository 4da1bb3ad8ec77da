#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The index of a float source position as scaled copies step it: its floor,
// kept inside lo..hi so that rounding drift along a wide row never reads past
// the rectangle (NaN reads lo). Readers that place rows of a scaled picture
// themselves use it to land on exactly the rows a scaled copy would take.
inline int32_t scaledIndex(float position, int32_t lo, int32_t hi)
{
    const float f = std::floor(position);
    if (!(f >= float(lo)))
        return lo;
    if (f >= float(hi))
        return hi;
    return std::clamp(int32_t(f), lo, hi);
}
