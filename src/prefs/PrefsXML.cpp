#include "prefs/PrefsXML.h"

#include "utils/XMLElement.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

const char* skipBlanks(const char* p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    return p;
}

std::string toChars(double value, std::chars_format format, int precision)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, format, precision);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

// Digits of an unsigned magnitude; false on no digits or overflow of limit.
bool scanMagnitude(const char*& p, uint64_t limit, uint64_t& magnitude)
{
    if (*p < '0' || *p > '9')
        return false;
    uint64_t m = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (!overflow) {
            m = m * 10 + uint64_t(*p - '0');
            if (m > limit)
                overflow = true;
        }
    }
    magnitude = m;
    return !overflow;
}

} // namespace

std::string PrefsXML::formatInt(long long value)
{
    return std::to_string(value);
}

std::string PrefsXML::formatFixed(double value)
{
    return toChars(value, std::chars_format::fixed, 6);
}

std::string PrefsXML::formatGeneral(double value)
{
    // to_chars with a precision is specified as printf in the "C" locale.
    return toChars(value, std::chars_format::general, 6);
}

bool PrefsXML::scanInt(const char*& text, int& value)
{
    if (!text)
        return false;
    const char* p = skipBlanks(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    uint64_t magnitude = 0;
    if (!scanMagnitude(p, negative ? uint64_t(INT_MAX) + 1 : uint64_t(INT_MAX), magnitude))
        return false;
    value = negative ? int(-int64_t(magnitude)) : int(magnitude);
    text = p;
    return true;
}

bool PrefsXML::scanUInt(const char*& text, unsigned& value)
{
    if (!text)
        return false;
    const char* p = skipBlanks(text);
    if (*p == '+')
        ++p;
    uint64_t magnitude = 0;
    if (!scanMagnitude(p, UINT_MAX, magnitude))
        return false;
    value = unsigned(magnitude);
    text = p;
    return true;
}

bool PrefsXML::scanDouble(const char*& text, double& value)
{
    if (!text)
        return false;
    const char* p = skipBlanks(text);
    // from_chars takes no "+" (and no hexadecimal form, which the files never
    // hold); a sign after a "+" is no number.
    if (*p == '+') {
        ++p;
        if (*p == '-' || *p == '+')
            return false;
    }
    const char* start = p;
    const char* end = p;
    while (*end)
        ++end;
    double v = 0.0;
    const auto result = std::from_chars(start, end, v, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(v))
        return false;
    value = v;
    text = result.ptr;
    return true;
}

bool PrefsXML::scanFloat(const char*& text, float& value)
{
    const char* p = text;
    double v = 0.0;
    if (!scanDouble(p, v) || std::fabs(v) > double(FLT_MAX))
        return false;
    value = float(v);
    text = p;
    return true;
}

bool PrefsXML::readInt(const std::string& text, int& value)
{
    const char* p = text.c_str();
    return scanInt(p, value);
}

bool PrefsXML::readUInt(const std::string& text, unsigned& value)
{
    const char* p = text.c_str();
    return scanUInt(p, value);
}

bool PrefsXML::readDouble(const std::string& text, double& value)
{
    const char* p = text.c_str();
    return scanDouble(p, value);
}

bool PrefsXML::readFloat(const std::string& text, float& value)
{
    const char* p = text.c_str();
    return scanFloat(p, value);
}

void PrefsXML::addChild(XMLElement* parent, const char* tag, const std::string& text)
{
    if (parent)
        parent->addChild(new XMLElement(tag, text));
}

void PrefsXML::addChild(XMLElement* parent, const char* tag, const QString& text)
{
    addChild(parent, tag, text.toStdString());
}

bool PrefsXML::childText(const XMLElement* parent, const char* tag, std::string& text)
{
    if (!parent)
        return false;
    const XMLElement* child = parent->findChild(tag, 0);
    if (!child)
        return false;
    text = child->getValue();
    return true;
}
