#include "geometry/TextNumbers.h"

#include "utils/CLocaleScope.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

std::string cFormat(const char* format, ...)
{
    CLocaleScope cLocale;
    char small[128];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        va_end(again);
        return out;
    }
    if (size_t(n) < sizeof(small)) {
        out.assign(small, size_t(n));
    } else {
        std::vector<char> big(size_t(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, again);
        out.assign(big.data(), size_t(n));
    }
    va_end(again);
    return out;
}

int cScan(const std::string& text, const char* format, ...)
{
    CLocaleScope cLocale;
    va_list args;
    va_start(args, format);
    const int n = std::vsscanf(text.c_str(), format, args);
    va_end(args);
    return n < 0 ? 0 : n;
}

namespace {

int holdToInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x <= double(INT_MIN))
        return INT_MIN;
    if (x >= double(INT_MAX))
        return INT_MAX;
    return int(x);
}

} // namespace

int roundToInt(double x)
{
    return holdToInt(std::floor(x + 0.5));
}

int truncToInt(double x)
{
    return holdToInt(std::trunc(x));
}
