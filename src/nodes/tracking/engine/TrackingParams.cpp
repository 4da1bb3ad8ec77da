#include "nodes/tracking/engine/TrackingParams.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"

#include <cctype>
#include <charconv>
#include <string>

namespace
{

std::string intText(int32_t value)
{
    return std::to_string(value);
}

// "%g" without the C library's locale.
std::string floatText(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), double(value), std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

const char* skipSpace(const char* p, const char* end)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return p;
}

// One "%d" or "%f" from p on, as sscanf reads it (leading blanks, optional
// sign).
template <class T>
bool scanNumber(const char*& p, const char* end, T& value)
{
    p = skipSpace(p, end);
    if (p < end && *p == '+')
        ++p;
    T v = 0;
    const auto result = std::from_chars(p, end, v);
    if (result.ec != std::errc())
        return false;
    value = v;
    p = result.ptr;
    return true;
}

bool scanInt(const char*& p, const char* end, int32_t& value)
{
    return scanNumber(p, end, value);
}

bool scanFloat(const char*& p, const char* end, float& value)
{
    return scanNumber(p, end, value);
}

void readInt(const std::string& text, int32_t& value)
{
    const char* p = text.data();
    scanInt(p, text.data() + text.size(), value);
}

// "%d%g": each value that parses is taken.
void readIntFloat(const std::string& text, int32_t& i, float& f)
{
    const char* p = text.data();
    const char* end = p + text.size();
    if (scanInt(p, end, i))
        scanFloat(p, end, f);
}

} // namespace

XMLElement* TrackingParams::getXML() const
{
    auto* element = new XMLElement("trackingParams");
    element->addChild(new XMLElement("channels", intText(channels)));
    element->addChild(new XMLElement("illum", illum ? "1" : "0"));
    element->addChild(new XMLElement("blur", blur ? "1" : "0"));
    element->addChild(new XMLElement("ref", intText(refMode) + " " + floatText(refThreshold)));
    element->addChild(new XMLElement("fail", intText(failMode) + " " + floatText(failThreshold)));
    element->addChild(new XMLElement("blend", intText(blend)));
    element->addChild(new XMLElement("consistency", consistency ? "1" : "0"));
    element->addChild(new XMLElement("mode", intText(mode)));
    element->addChild(new XMLElement("deform", intText(deform)));
    return element;
}

bool TrackingParams::setXML(const XMLElement& element)
{
    reset();
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        const std::string& name = child->getName();
        const std::string& text = child->getValue();
        if (name == "channels")
            readInt(text, channels);
        else if (name == "illum")
            illum = text == "1";
        else if (name == "blur")
            blur = text == "1";
        else if (name == "ref")
            readIntFloat(text, refMode, refThreshold);
        else if (name == "fail")
            readIntFloat(text, failMode, failThreshold);
        else if (name == "blend")
            readInt(text, blend);
        else if (name == "consistency")
            consistency = text == "1";
        else if (name == "mode")
            readInt(text, mode);
        else if (name == "deform")
            readInt(text, deform);
    }
    return true;
}

void TrackingParams::read(IOReadBuffer& buffer, int version)
{
    channels = buffer.getInt();
    illum = buffer.getBool();
    blur = buffer.getBool();
    refMode = buffer.getInt();
    refThreshold = buffer.getFloat();
    failMode = buffer.getInt();
    failThreshold = buffer.getFloat();
    blend = version >= 5 ? buffer.getInt() : 5;
    consistency = version >= 10 ? buffer.getBool() : false;
    mode = version >= 11 ? buffer.getInt() : 0;
    deform = version >= 13 ? buffer.getInt() : 0;
}

void TrackingParams::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(channels);
    buffer.putBool(illum);
    buffer.putBool(blur);
    buffer.putInt(refMode);
    buffer.putFloat(refThreshold);
    buffer.putInt(failMode);
    buffer.putFloat(failThreshold);
    buffer.putInt(blend);
    buffer.putBool(consistency);
    buffer.putInt(mode);
    buffer.putInt(deform);
}
