#pragma once

#include "geometry/TextNumbers.h"

#include <cmath>
#include <string>

// Numbers in the texts of grading elements and ASC CDL files: written with
// "%g" and read with scanf's "%g %g %g", through the shared C-locale text
// functions. Values that are not finite are not numbers here: a grade
// holding them would turn every colour into NaN.
namespace GradeNumbers {

inline std::string format(float value)
{
    return cFormat("%g", double(value));
}

inline std::string format(const float* values, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ' ';
        text += format(values[i]);
    }
    return text;
}

// Reads count (1 to 3) numbers from the start of the text. The values are
// written only when all of them were read and are finite; the answer is
// the number read, or 0 when one of them is not finite.
inline int scan(const std::string& text, float* values, int count)
{
    float v[3] = {0.0f, 0.0f, 0.0f};
    int n = 0;
    switch (count) {
    case 1:
        n = cScan(text, "%g", &v[0]);
        break;
    case 2:
        n = cScan(text, "%g %g", &v[0], &v[1]);
        break;
    case 3:
        n = cScan(text, "%g %g %g", &v[0], &v[1], &v[2]);
        break;
    default:
        return 0;
    }
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return 0;
    if (n == count)
        for (int i = 0; i < count; ++i)
            values[i] = v[i];
    return n;
}

inline bool scanOne(const std::string& text, float& value)
{
    return scan(text, &value, 1) == 1;
}

} // namespace GradeNumbers
