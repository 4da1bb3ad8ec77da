#include "fileio/DPXMetadata.h"

#include "fileio/DPXFileHeader.h"
#include "utils/EdgeCode.h"
#include "utils/Timecode.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{

const char* const keyList[] = {
    "headerVersion", "imageDataOffset", "fileSize", "creationDate", "creator", "project", "copyright",
    "pixelAspect", "gamma", "format", "transferCharacteristic", "colorimetricSpecification", "bitDepth",
    "sourceDeviceName", "xOffset", "yOffset", "xCentre", "yCentre", "xOriginalSize", "yOriginalSize",
    "xScannedSize", "yScannedSize", "smpteTimecode", "smpteUserBits", "edgecode", "framePosition",
    "tvFrameRate", "filmFrameRate", "dpx+a",
};
constexpr int keyCount = int(sizeof keyList / sizeof keyList[0]);

bool undefined(uint32_t v)
{
    return v == DPXFileHeader::UNDEFINED32;
}

bool undefined(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == DPXFileHeader::UNDEFINED32;
}

std::string text(const char* field, size_t length)
{
    size_t n = 0;
    while (n < length && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

void setText(char* field, size_t length, const std::string& value)
{
    std::memset(field, 0, length);
    std::memcpy(field, value.data(), value.size() < length ? value.size() : length);
}

std::string unsignedText(uint32_t v)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// As printf's "%g": six significant digits in the C locale.
std::string floatText(float v)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, double(v), std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string hexText(uint32_t v, int width)
{
    static const char digits[] = "0123456789abcdef";
    std::string out(size_t(width), '0');
    for (int i = width - 1; i >= 0; --i, v >>= 4)
        out[size_t(i)] = digits[v & 15];
    return out;
}

// Parsing after the manner of the C scanner: leading blanks are skipped and
// the number ends where its characters do.
const char* skipBlanks(const std::string& s)
{
    const char* p = s.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    return p;
}

template <class T>
bool parseNumber(const char*& p, const char* end, T& value, int base = 10)
{
    if (*p == '+')
        ++p;
    const auto result = std::from_chars(p, end, value, base);
    if (result.ec != std::errc())
        return false;
    p = result.ptr;
    return true;
}

bool parseUnsigned(const std::string& s, uint32_t& value)
{
    const char* p = skipBlanks(s);
    return parseNumber(p, s.c_str() + s.size(), value);
}

bool parseInt(const std::string& s, int& value)
{
    const char* p = skipBlanks(s);
    return parseNumber(p, s.c_str() + s.size(), value);
}

bool parseHex(const std::string& s, uint32_t& value)
{
    const char* p = skipBlanks(s);
    const char* end = s.c_str() + s.size();
    if (end - p > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    return parseNumber(p, end, value, 16);
}

bool parseFloat(const std::string& s, float& value)
{
    const char* p = skipBlanks(s);
    if (*p == '+')
        ++p;
    const auto result = std::from_chars(p, s.c_str() + s.size(), value);
    return result.ec == std::errc();
}

bool parseAspect(const std::string& s, uint32_t& horizontal, uint32_t& vertical)
{
    const char* p = skipBlanks(s);
    const char* end = s.c_str() + s.size();
    if (!parseNumber(p, end, horizontal))
        return false;
    if (p == end || *p != ':')
        return false;
    ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    return parseNumber(p, end, vertical);
}

bool allDigits(const char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
    return true;
}

// The unsigned and float header fields that a key names one to one; null
// for any other key. Header is DPXFileHeader, const or not.
template <class Header>
auto unsignedField(Header& h, const std::string& key) -> decltype(&h.xOffset)
{
    return key == "xOffset"         ? &h.xOffset
           : key == "yOffset"       ? &h.yOffset
           : key == "xCentre"       ? &h.xCentre
           : key == "yCentre"       ? &h.yCentre
           : key == "xOriginalSize" ? &h.xOriginalSize
           : key == "yOriginalSize" ? &h.yOriginalSize
           : key == "framePosition" ? &h.framePosition
                                    : nullptr;
}

template <class Header>
auto floatField(Header& h, const std::string& key) -> decltype(&h.xScannedSize)
{
    return key == "xScannedSize"    ? &h.xScannedSize
           : key == "yScannedSize"  ? &h.yScannedSize
           : key == "tvFrameRate"   ? &h.tvFrameRate
           : key == "filmFrameRate" ? &h.filmFrameRate
                                    : nullptr;
}

} // namespace

const char* const* DPXMetadata::keys(int& count)
{
    count = keyCount;
    return keyList;
}

bool DPXMetadata::isKey(const std::string& key)
{
    if (key == "fileHeader")
        return true;
    for (const char* k : keyList)
        if (key == k)
            return true;
    return false;
}

bool DPXMetadata::hasAlphaElement(const DPXFileHeader& h)
{
    return h.numElements == 2 && (h.element[0].descriptor == 50 || h.element[0].descriptor == 53) &&
           h.element[1].descriptor == 4 && h.element[1].bitSize == 1;
}

void DPXMetadata::addAlphaElement(DPXFileHeader& h)
{
    h.numElements = 2;
    h.element[0].descriptor = 50;
    DPXImageElement& e = h.element[1];
    e.dataSign = 0;
    e.refLowData = 0;
    e.refLowQuantity = 0.0f;
    e.refHighData = 1023;
    e.refHighQuantity = 2.048f;
    e.descriptor = 4;
    e.transfer = 0;
    e.colorimetric = 0;
    e.bitSize = 1;
    e.packing = 1;
    e.encoding = 0;
    e.eolPadding = 0;
    e.eoiPadding = 0;
    setText(e.description, sizeof e.description, "InfraRed");
}

std::string DPXMetadata::toHex(const uint8_t* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out(DPXFileHeader::SIZE * 2, '0');
    for (size_t i = 0; i < DPXFileHeader::SIZE; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

void DPXMetadata::fromHex(const std::string& text, uint8_t* bytes)
{
    auto digit = [](char c) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return c - '0';
    };
    for (size_t i = 0; i < DPXFileHeader::SIZE && 2 * i + 1 < text.size(); ++i)
        bytes[i] = uint8_t(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
}

int DPXMetadata::read(const DPXFileHeader& h, const uint8_t* raw, MetadataMap& metadata)
{
    int count = 0;
    for (auto& entry : metadata) {
        const std::string& key = entry.first;
        std::string& value = entry.second;
        auto set = [&value, &count](const std::string& v, bool counts = true) {
            value = v;
            if (counts)
                ++count;
        };
        const DPXImageElement& e0 = h.element[0];
        if (key == "headerVersion")
            set(text(h.version, sizeof h.version));
        else if (key == "imageDataOffset")
            set(unsignedText(h.imageOffset));
        else if (key == "fileSize")
            set(unsignedText(h.fileSize));
        else if (key == "creationDate")
            set(text(h.creationTime, sizeof h.creationTime));
        else if (key == "creator")
            set(text(h.creator, sizeof h.creator));
        else if (key == "project")
            set(text(h.project, sizeof h.project));
        else if (key == "copyright")
            set(text(h.copyright, sizeof h.copyright));
        else if (key == "pixelAspect") {
            if (!undefined(h.pixelAspect[0]) && !undefined(h.pixelAspect[1]))
                set(unsignedText(h.pixelAspect[0]) + ":" + unsignedText(h.pixelAspect[1]));
        } else if (key == "gamma") {
            if (!undefined(h.gamma))
                set(floatText(h.gamma));
        } else if (key == "format") {
            const std::string t = text(h.format, sizeof h.format);
            set(t, !t.empty());
        } else if (key == "transferCharacteristic") {
            if (e0.transfer != DPXFileHeader::UNDEFINED8)
                set(std::to_string(int(e0.transfer)));
        } else if (key == "colorimetricSpecification") {
            if (e0.colorimetric != DPXFileHeader::UNDEFINED8)
                set(std::to_string(int(e0.colorimetric)));
        } else if (key == "bitDepth") {
            if (e0.bitSize != DPXFileHeader::UNDEFINED8)
                set(std::to_string(int(e0.bitSize)));
        } else if (key == "sourceDeviceName") {
            const std::string t = text(h.inputName, sizeof h.inputName);
            set(t, !t.empty());
        } else if (const uint32_t* field = unsignedField(h, key)) {
            if (!undefined(*field))
                set(unsignedText(*field));
        } else if (const float* field = floatField(h, key)) {
            if (!undefined(*field))
                set(floatText(*field));
        } else if (key == "smpteTimecode") {
            if (!undefined(h.timecode))
                set(hexText(h.timecode >> 24, 2) + ":" + hexText((h.timecode >> 16) & 0xFF, 2) + ":" +
                    hexText((h.timecode >> 8) & 0xFF, 2) + ":" + hexText(h.timecode & 0xFF, 2));
        } else if (key == "smpteUserBits") {
            if (!undefined(h.userBits))
                set(hexText(h.userBits, 8));
        } else if (key == "edgecode") {
            const char* film = reinterpret_cast<const char*>(&h) + offsetof(DPXFileHeader, filmManufacturer);
            if (allDigits(film, 16)) {
                // Manufacturer, type, prefix, count, then the perforation offset.
                const std::string digits(film, 16);
                set(digits.substr(0, 2) + " " + digits.substr(2, 2) + " " + digits.substr(6, 6) + " " +
                    digits.substr(12, 4) + " " + digits.substr(4, 2));
            }
        } else if (key == "dpx+a") {
            set(hasAlphaElement(h) ? "true" : "false", false);
        } else if (key == "fileHeader") {
            set(toHex(raw), false);
        }
    }
    return count;
}

void DPXMetadata::apply(const MetadataMap& metadata, DPXFileHeader& h, bool& alphaElement)
{
    for (const auto& [key, value] : metadata) {
        uint32_t u = 0;
        float f = 0.0f;
        int i = 0;
        if (key == "imageDataOffset") {
            if (parseUnsigned(value, u) && u > 2047)
                h.imageOffset = u;
        } else if (key == "project") {
            setText(h.project, sizeof h.project, value);
        } else if (key == "copyright") {
            setText(h.copyright, sizeof h.copyright, value);
        } else if (key == "pixelAspect") {
            uint32_t horizontal = 0, vertical = 0;
            if (parseAspect(value, horizontal, vertical)) {
                h.pixelAspect[0] = horizontal;
                h.pixelAspect[1] = vertical;
            }
        } else if (key == "gamma") {
            if (parseFloat(value, f))
                h.gamma = f;
        } else if (key == "format") {
            setText(h.format, sizeof h.format, value);
        } else if (key == "transferCharacteristic") {
            if (parseInt(value, i))
                h.element[0].transfer = uint8_t(i & 0xFF);
        } else if (key == "colorimetricSpecification") {
            if (parseInt(value, i))
                h.element[0].colorimetric = uint8_t(i & 0xFF);
        } else if (key == "sourceDeviceName") {
            setText(h.inputName, sizeof h.inputName, value);
        } else if (uint32_t* field = unsignedField(h, key)) {
            if (parseUnsigned(value, u))
                *field = u;
        } else if (float* field = floatField(h, key)) {
            if (parseFloat(value, f))
                *field = f;
        } else if (key == "smpteTimecode") {
            if (!Timecode::isValidText(value))
                continue;
            uint32_t bcd = 0;
            for (int position : {0, 1, 3, 4, 6, 7, 9, 10})
                bcd = bcd << 4 | uint32_t(value[size_t(position)] - '0');
            h.timecode = bcd;
        } else if (key == "smpteUserBits") {
            if (parseHex(value, u))
                h.userBits = u;
        } else if (key == "edgecode") {
            if (!EdgeCode::isValidText(value))
                continue;
            const EdgeCode code(value, 0, 0);
            char buffer[40];
            std::snprintf(buffer, sizeof buffer, "%02hd%02hd%02hd%06d%04hd", code.filmManufacturer, code.filmType,
                          code.perfOffset, code.prefix, code.count);
            std::memcpy(reinterpret_cast<char*>(&h) + offsetof(DPXFileHeader, filmManufacturer), buffer, 16);
        } else if (key == "dpx+a") {
            if (value == "true") {
                addAlphaElement(h);
                alphaElement = true;
            }
        }
    }
}
