#include "utils/ScanInt.h"

#include <climits>
#include <cstdint>

bool scanInt(const char* text, int& value)
{
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (magnitude <= int64_t(INT_MAX) + 1)
            magnitude = magnitude * 10 + (*p - '0');
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX)
        value = INT_MAX;
    else if (signedValue < INT_MIN)
        value = INT_MIN;
    else
        value = int(signedValue);
    return true;
}
