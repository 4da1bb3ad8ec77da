#pragma once

class Raster;

// The interpolation shift tau = 1/2 - sqrt(1/12) of shifted linear
// interpolation, and the weights of its first-order recursive prefilter.
namespace ShiftedLinear
{
inline constexpr double tau = 0.21132486540518713;
inline constexpr double weight = 1.0 / (1.0 - tau);         // c
inline constexpr double previousWeight = tau / (tau - 1.0); // d = 1 - c
// c and d times 256, rounded so that they add up to 256.
inline constexpr int weightFixed = 325;
inline constexpr int previousWeightFixed = 256 - weightFixed;
} // namespace ShiftedLinear

// A new raster, owned by the caller, holding a copy of the input filtered by
// y[i] = c x[i] + d y[i - 1] along every row and then down every column (the
// first pixel of each row and column kept), so that linear interpolation of
// the result at a position less tau reproduces the input at the samples.
// Integer pixel types work in 8.8 fixed point and hold results to their
// range; float types keep every value, over-range ones included. Null when
// the input has no pixels.
Raster* shiftedLinearPrefilter(const Raster& raster);
