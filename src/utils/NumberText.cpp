#include "utils/NumberText.h"

#include <cctype>
#include <charconv>

std::string formatG(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

bool scanDouble(const std::string& text, double& value)
{
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    // from_chars takes a minus but no plus.
    if (pos < text.size() && text[pos] == '+')
        ++pos;
    double parsed = 0.0;
    const auto result = std::from_chars(text.data() + pos, text.data() + text.size(), parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}
