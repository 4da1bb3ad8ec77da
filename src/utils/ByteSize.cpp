#include "utils/ByteSize.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

struct Unit
{
    int shift;
    const char* name;
};

constexpr Unit units[] = {
    {60, "Eb"}, {50, "Pb"}, {40, "Tb"}, {30, "Gb"}, {20, "Mb"}, {10, "Kb"},
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

QString formatByteSize(uint64_t bytes)
{
    char buffer[64];
    for (const Unit& unit : units) {
        const uint64_t scale = uint64_t(1) << unit.shift;
        if (bytes < scale)
            continue;
        const float value = static_cast<float>(bytes) / static_cast<float>(scale);
        const int decimals = (bytes % scale == 0) ? 0 : 2;
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value),
                                    std::chars_format::fixed, decimals);
        *result.ptr = '\0';
        return QString::fromLatin1(buffer) + u' ' + QLatin1String(unit.name);
    }
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), bytes);
    *result.ptr = '\0';
    return QString::fromLatin1(buffer) + QLatin1String(" b");
}

uint64_t parseByteSize(const QString& text)
{
    const QByteArray latin = text.toLatin1();
    const char* p = latin.constData();
    const char* end = p + latin.size();

    while (p < end && isBlank(*p))
        ++p;
    // from_chars takes no '+', which a C-library read of the number allowed.
    if (p < end && *p == '+' && (p + 1 == end || *(p + 1) != '-'))
        ++p;

    float number = 0.0f;
    auto [next, error] = std::from_chars(p, end, number, std::chars_format::general);
    if (next == p)
        return 0;
    if (error == std::errc::result_out_of_range) {
        // Beyond the float range: a C-library read gave an infinity for a
        // large magnitude and 0 for a tiny one.
        long double wide = 0.0L;
        const auto widened = std::from_chars(p, next, wide, std::chars_format::general);
        if (widened.ec == std::errc() && std::fabs(wide) > 1.0L)
            number = wide < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
        else
            number = 0.0f;
    }
    p = next;

    float factor = 1.0f;
    while (p < end && isBlank(*p))
        ++p;
    if (p < end) {
        switch (*p) {
        case 'K': case 'k': factor = 0x1p10f; break;
        case 'M': case 'm': factor = 0x1p20f; break;
        case 'G': case 'g': factor = 0x1p30f; break;
        case 'T': case 't': factor = 0x1p40f; break;
        case 'P': case 'p': factor = 0x1p50f; break;
        case 'E': case 'e': factor = 0x1p60f; break;
        case 'b': factor = 1.0f; break;
        default: return 0;
        }
    }
    const float value = number * factor;

    // Converting a negative, NaN or too large float to an unsigned integer
    // is undefined, so those are settled before the conversion.
    if (std::isnan(value) || value <= 0.0f)
        return 0;
    if (value >= 0x1p64f)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}
