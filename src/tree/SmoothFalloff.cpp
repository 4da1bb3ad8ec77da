#include "tree/SmoothFalloff.h"

float smoothFalloff(float v, float lo, float hi)
{
    if (v <= lo)
        return 1.0f;
    if (v >= hi)
        return 0.0f;
    const float t = (v - lo) / (hi - lo);
    return 1.0f - (3.0f - 2.0f * t) * t * t;
}
