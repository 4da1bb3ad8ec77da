#pragma once

#include <charconv>
#include <cmath>
#include <string>

// Numbers in the texts of grading elements and ASC CDL files: written as C's
// "%g" (six significant digits) and read as scanf reads "%g %g %g" (white
// space before each number skipped, a leading '+' allowed, anything after
// the numbers ignored), both independent of the user's locale. Values that
// are not finite are not numbers here: a grade holding them would turn
// every colour into NaN.
namespace GradeNumbers {

inline std::string format(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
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

// Reads up to count numbers from the start of the text; the number read
// before the first that fails. The values are written only when all count
// numbers were read.
inline int scan(const std::string& text, float* values, int count)
{
    float read[8];
    if (count > 8)
        count = 8;
    const char* p = text.c_str();
    const char* end = p + text.size();
    int n = 0;
    while (n < count) {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
            ++p;
        if (p != end && *p == '+')
            ++p;
        float v = 0.0f;
        const auto result = std::from_chars(p, end, v);
        if (result.ec != std::errc() || result.ptr == p || !std::isfinite(v))
            break;
        read[n++] = v;
        p = result.ptr;
    }
    if (n == count)
        for (int i = 0; i < count; ++i)
            values[i] = read[i];
    return n;
}

inline bool scanOne(const std::string& text, float& value)
{
    return scan(text, &value, 1) == 1;
}

} // namespace GradeNumbers
