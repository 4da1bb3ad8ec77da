#pragma once

// The value range of one parameter component: the limits editors give their
// sliders and, where the clamp bits say so, the limits a value is held to.
// Header-only so that widget code in other folders can take one.
struct ParamRange
{
    // Bit values of `flags`.
    static constexpr int ClampMin = 1;
    static constexpr int ClampMax = 2;

    double min = 0.0;
    double max = 1.0;
    int flags = 0;

    constexpr ParamRange() = default;
    constexpr ParamRange(double lo, double hi, int clampFlags) : min(lo), max(hi), flags(clampFlags) {}

    // x raised to min when bit 1 of clampFlags is set, then lowered to max
    // when bit 2 is set. Callers pass the range's own flags.
    constexpr double clamp(double x, int clampFlags) const
    {
        if ((clampFlags & ClampMin) && x < min)
            x = min;
        if ((clampFlags & ClampMax) && x > max)
            x = max;
        return x;
    }
    constexpr double clamp(double x) const { return clamp(x, flags); }

    constexpr bool operator==(const ParamRange& other) const
    {
        return min == other.min && max == other.max && flags == other.flags;
    }
};
