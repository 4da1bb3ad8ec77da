#pragma once

// (v - lo) / (hi - lo) in single precision, unclamped: the step of a mesh's
// distance fall-off, whose callers clamp v into [lo, hi] first.
inline float linearStep(float v, float lo, float hi)
{
    return (v - lo) / (hi - lo);
}
