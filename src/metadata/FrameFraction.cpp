#include "metadata/FrameFraction.h"

#include <climits>
#include <cmath>

namespace {

// Every division here has a non-zero divisor, but a huge range can still
// give a value no int holds: clamp instead of converting out of range.
int roundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

} // namespace

int frameToFraction(int frame, int first, int last)
{
    if (last <= first)
        return 0;
    return roundToInt((double(frame) - double(first)) / (double(last) - double(first)) * 100000.0);
}

int fractionToFrame(int value, int first, int last, int lowest, int highest)
{
    int frame = roundToInt(double(value) / 100000.0 * (double(last) - double(first)) + double(first));
    if (frame > highest)
        frame = highest;
    if (frame < lowest)
        frame = lowest;
    return frame;
}
