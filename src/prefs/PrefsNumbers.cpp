#include "prefs/PrefsNumbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace PrefsNumbers {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The sign, then digits of the base only, all of the text, within int32.
bool readSignedDigits(std::string_view text, int base, bool allowMinus, int32_t& value)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        if (negative && !allowMinus)
            return false;
        text.remove_prefix(1);
    }
    if (base == 0) {
        base = 10;
        if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        } else if (text.size() > 1 && text[0] == '0') {
            base = 8;
            text.remove_prefix(1);
        }
    }
    // from_chars would take a second sign after the one handled above.
    if (text.empty() || text.front() == '+' || text.front() == '-')
        return false;
    int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    const int64_t result = negative ? -magnitude : magnitude;
    if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(result);
    return true;
}

std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

bool readList(const std::string& text, int32_t* values, int count, int base)
{
    const std::vector<std::string_view> parts = words(text);
    if (int(parts.size()) != count)
        return false;
    std::vector<int32_t> read(count);
    for (int i = 0; i < count; ++i) {
        if (!readSignedDigits(parts[i], base, true, read[i]))
            return false;
    }
    for (int i = 0; i < count; ++i)
        values[i] = read[i];
    return true;
}

} // namespace

bool readUnsigned(const std::string& text, int32_t& value)
{
    return readSignedDigits(trimmed(text), 10, false, value);
}

bool readInt(const std::string& text, int32_t& value)
{
    return readSignedDigits(trimmed(text), 10, true, value);
}

bool readIntAnyBase(const std::string& text, int32_t& value)
{
    return readSignedDigits(trimmed(text), 0, true, value);
}

bool readFloat(const std::string& text, float& value)
{
    std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    if (t.empty() || t.front() == '+')
        return false;
    double number = 0.0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), number, std::chars_format::general);
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(number))
        return false;
    const float narrowed = float(number);
    if (!std::isfinite(narrowed))
        return false;
    value = narrowed;
    return true;
}

bool readInts(const std::string& text, int32_t* values, int count)
{
    return readList(text, values, count, 10);
}

bool readIntsAnyBase(const std::string& text, int32_t* values, int count)
{
    return readList(text, values, count, 0);
}

std::string formatInt(int64_t value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

std::string formatFloat(float value)
{
    // to_chars with a precision prints exactly as printf's "%g" in the C locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), double(value), std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace PrefsNumbers
