#include "utils/EdgeCode.h"

#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>

namespace {

// Signed 32-bit arithmetic with wrap-around instead of overflow.
int32_t wrap(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

bool fitsShort(int64_t value)
{
    return value >= INT16_MIN && value <= INT16_MAX;
}

} // namespace

EdgeCode::EdgeCode(const std::string& text, short footLength_, short frameLength_)
    : footLength(footLength_)
    , frameLength(frameLength_)
{
    // The digits alone: a blank inside a group would otherwise end that
    // group's field early and shift every digit after it into the wrong one.
    std::string digits;
    if (isValidText(text))
        std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != ' '; });
    if (!digits.empty()
        && std::sscanf(digits.c_str(), "%02hd%02hd%06d%04hd%02hd", &filmManufacturer, &filmType, &prefix, &count,
                       &perfOffset)
               == 5)
        return;
    *this = EdgeCode();
}

bool EdgeCode::isValidText(const std::string& text)
{
    int digits = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (c < '0' || c > '9')
            return false;
        ++digits;
    }
    return digits == 16;
}

std::string EdgeCode::toString() const
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02hu %02hu %06u %04hu %02hu", static_cast<unsigned short>(filmManufacturer),
                  static_cast<unsigned short>(filmType), static_cast<unsigned>(prefix),
                  static_cast<unsigned short>(count), static_cast<unsigned short>(perfOffset));
    return buffer;
}

EdgeCode EdgeCode::operator+(int frames) const
{
    if (frames < 0)
        return *this - (-static_cast<int64_t>(frames) > INT32_MAX ? INT32_MAX : -frames);
    EdgeCode result = *this;
    if (frames == 0)
        return result;
    // Without a foot length there is nothing to step by (and a division by
    // zero); the caller should have checked the lengths.
    KV_ASSERT(footLength > 0);
    if (footLength <= 0)
        return result;
    const int32_t feet = footLength;
    const int32_t perfs = wrap(static_cast<int64_t>(frames) * frameLength);
    int32_t newCount = count + perfs / feet;
    int32_t newOffset = perfOffset + perfs % feet;
    if (newOffset >= feet) {
        newOffset -= feet;
        ++newCount;
    }
    result.count = static_cast<short>(newCount);
    result.perfOffset = static_cast<short>(newOffset);
    return result;
}

EdgeCode EdgeCode::operator-(int frames) const
{
    if (frames < 0)
        return *this + (-static_cast<int64_t>(frames) > INT32_MAX ? INT32_MAX : -frames);
    EdgeCode result = *this;
    if (frames == 0)
        return result;
    KV_ASSERT(footLength > 0);
    if (footLength <= 0)
        return result;
    const int32_t feet = footLength;
    const int32_t perfs = wrap(static_cast<int64_t>(frames) * frameLength);
    int32_t newCount = count - perfs / feet;
    int32_t newOffset = perfOffset;
    const int32_t rest = perfs % feet;
    if (newOffset < rest) {
        --newCount;
        newOffset += feet;
    }
    newOffset -= rest;
    result.count = static_cast<short>(newCount);
    result.perfOffset = static_cast<short>(newOffset);
    return result;
}

bool EdgeCode::operator==(const EdgeCode& other) const
{
    return filmManufacturer == other.filmManufacturer && filmType == other.filmType && prefix == other.prefix
           && count == other.count && perfOffset == other.perfOffset && footLength == other.footLength
           && frameLength == other.frameLength;
}

bool EdgeCode::operator!=(const EdgeCode& other) const
{
    return !(*this == other);
}

EdgeCode EdgeCode::fromFrames(int frameA, const std::string& textA, int frameB, const std::string& textB, int frameC,
                              const std::string& textC)
{
    if (!isValidText(textA) || !isValidText(textB) || !isValidText(textC))
        return EdgeCode();
    const EdgeCode a(textA, 0, 0);
    const EdgeCode b(textB, 0, 0);
    const EdgeCode c(textC, 0, 0);
    if (a.filmManufacturer != b.filmManufacturer || a.filmManufacturer != c.filmManufacturer
        || a.filmType != b.filmType || a.filmType != c.filmType || a.prefix != b.prefix || a.prefix != c.prefix)
        return EdgeCode();

    // 64-bit products: frame numbers far apart would overflow 32 bits.
    const int64_t fa = frameA, fb = frameB, fc = frameC;
    int64_t feet = 0;
    if (a.count == b.count && b.count == c.count) {
        feet = std::max({int64_t{64}, int64_t{a.perfOffset}, int64_t{b.perfOffset}, int64_t{c.perfOffset}});
    } else if (fa != fb && fb != fc && a.count != c.count) {
        const int64_t d = int64_t(c.count - a.count) * (fb - fa) - int64_t(b.count - a.count) * (fc - fa);
        if (d > 0)
            feet = (int64_t(b.perfOffset - a.perfOffset) * (fc - fa) - int64_t(c.perfOffset - a.perfOffset) * (fb - fa)) / d;
    }
    int64_t frame = 0;
    if (fa < fb)
        frame = (int64_t(b.count - a.count) * feet + b.perfOffset - a.perfOffset) / (fb - fa);

    // Lengths that a 16-bit field cannot hold would come back garbled.
    if (feet <= 0 || frame <= 0 || !fitsShort(feet) || !fitsShort(frame))
        return EdgeCode();
    EdgeCode result = a;
    result.footLength = static_cast<short>(feet);
    result.frameLength = static_cast<short>(frame);
    return result;
}

XMLElement* EdgeCode::getXML() const
{
    XMLElement* element = new XMLElement("edgecode");
    element->addChild(new XMLElement("filmManufacturer", std::to_string(filmManufacturer)));
    element->addChild(new XMLElement("filmType", std::to_string(filmType)));
    element->addChild(new XMLElement("prefix", std::to_string(prefix)));
    element->addChild(new XMLElement("count", std::to_string(count)));
    element->addChild(new XMLElement("perfOffset", std::to_string(perfOffset)));
    element->addChild(new XMLElement("footLength", std::to_string(footLength)));
    element->addChild(new XMLElement("frameLength", std::to_string(frameLength)));
    return element;
}

bool EdgeCode::setXML(const XMLElement& element)
{
    if (element.getName() != "edgecode")
        return false;

    auto readShort = [&element](const char* name) -> short {
        short value = 0;
        const XMLElement* child = element.findChild(name, 0);
        if (!child || std::sscanf(child->getValue().c_str(), "%hd", &value) != 1)
            return 0;
        return value;
    };
    int prefixValue = 0;
    const XMLElement* prefixChild = element.findChild("prefix", 0);
    if (!prefixChild || std::sscanf(prefixChild->getValue().c_str(), "%d", &prefixValue) != 1)
        prefixValue = 0;

    filmManufacturer = readShort("filmManufacturer");
    filmType = readShort("filmType");
    prefix = prefixValue;
    count = readShort("count");
    perfOffset = readShort("perfOffset");
    footLength = readShort("footLength");
    frameLength = readShort("frameLength");
    return true;
}
