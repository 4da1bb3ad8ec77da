#include "colour/SimpleColourCorrector.h"

#include "colour/ColourLUTTypes.h"
#include "geometry/TextNumbers.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kChannels[3] = {"red", "green", "blue"};

// "%d" for the printer lights, "%g" for the rest; unparsable text keeps
// the value given.
void readNumber(const std::string& text, int& value)
{
    cScan(text, "%d", &value);
}

void readNumber(const std::string& text, float& value)
{
    cScan(text, "%g", &value);
}

int channelOf(int channel)
{
    return channel >= 0 && channel < 3 ? channel : 0;
}

bool changed(float value, float neutral)
{
    return !(std::fabs(value - neutral) < 1e-6f);
}

} // namespace

SimpleColourCorrector::SimpleColourCorrector()
{
    setFlags(getFlags() | INTERNAL_);
    reset();
}

ColourLUT& SimpleColourCorrector::operator=(const ColourLUT& other)
{
    checkSameType(other, "SimpleColourCorrector::operator =");
    if (this == &other)
        return *this;
    if (const auto* o = dynamic_cast<const SimpleColourCorrector*>(&other))
        for (int c = 0; c < 3; ++c) {
            printerLights_[c] = o->printerLights_[c];
            slope_[c] = o->slope_[c];
            offset_[c] = o->offset_[c];
            power_[c] = o->power_[c];
        }
    ColourLUT3D::operator=(other);
    return *this;
}

SimpleColourCorrector& SimpleColourCorrector::operator=(const SimpleColourCorrector& other)
{
    operator=(static_cast<const ColourLUT&>(other));
    return *this;
}

SimpleColourCorrector* SimpleColourCorrector::clone() const
{
    return new SimpleColourCorrector(*this);
}

bool SimpleColourCorrector::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    if (type() != other.type())
        return false;
    const auto* o = dynamic_cast<const SimpleColourCorrector*>(&other);
    if (!o)
        return false;
    for (int c = 0; c < 3; ++c)
        if (printerLights_[c] != o->printerLights_[c] || !(std::fabs(slope_[c] - o->slope_[c]) < 1e-6f)
            || !(std::fabs(offset_[c] - o->offset_[c]) < 1e-6f) || !(std::fabs(power_[c] - o->power_[c]) < 1e-6f))
            return false;
    return true;
}

std::string SimpleColourCorrector::type() const
{
    return ColourLUTTypes::SIMPLE_COLOUR_CORRECTOR;
}

std::string SimpleColourCorrector::getDescription() const
{
    return "Simple Colour Corrector";
}

bool SimpleColourCorrector::hasEffect() const
{
    for (int c = 0; c < 3; ++c)
        if (printerLights_[c] != 25 || changed(slope_[c], 1.0f) || changed(offset_[c], 0.0f)
            || changed(power_[c], 1.0f))
            return true;
    return false;
}

void SimpleColourCorrector::reset()
{
    for (int c = 0; c < 3; ++c) {
        printerLights_[c] = 25;
        slope_[c] = 1.0f;
        offset_[c] = 0.0f;
        power_[c] = 1.0f;
    }
    markTablesStale();
}

void SimpleColourCorrector::lookup(float& red, float& green, float& blue) const
{
    float* values[3] = {&red, &green, &blue};
    for (int c = 0; c < 3; ++c) {
        float v = (float(25 - printerLights_[c]) * 0.01220703125f + *values[c]) * slope_[c] + offset_[c];
        // NaN (from a NaN input) is held at 0 like anything below the range.
        v = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
        *values[c] = std::pow(v, power_[c]);
    }
}

XMLElement* SimpleColourCorrector::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    auto group = [](const char* name, auto text) {
        auto* g = new XMLElement(name);
        for (int c = 0; c < 3; ++c)
            g->addChild(new XMLElement(kChannels[c], text(c)));
        return g;
    };
    element->addChild(group("printerLights", [this](int c) { return std::to_string(printerLights_[c]); }));
    element->addChild(group("slope", [this](int c) { return cFormat("%g", slope_[c]); }));
    element->addChild(group("offset", [this](int c) { return cFormat("%g", offset_[c]); }));
    element->addChild(group("power", [this](int c) { return cFormat("%g", power_[c]); }));
    return element;
}

bool SimpleColourCorrector::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    auto read = [element](const char* name, auto (&values)[3], auto neutral) {
        const XMLElement* g = element->findChild(name, 0);
        for (int c = 0; c < 3; ++c) {
            values[c] = neutral;
            if (const XMLElement* child = g ? g->findChild(kChannels[c], 0) : nullptr)
                readNumber(child->getValue(), values[c]);
        }
    };
    read("printerLights", printerLights_, 25);
    read("slope", slope_, 1.0f);
    read("offset", offset_, 0.0f);
    read("power", power_, 1.0f);
    markTablesStale();
    return true;
}

void SimpleColourCorrector::setPrinterLights(int red, int green, int blue)
{
    const int values[3] = {std::clamp(red, 0, 50), std::clamp(green, 0, 50), std::clamp(blue, 0, 50)};
    bool any = false;
    for (int c = 0; c < 3; ++c)
        if (printerLights_[c] != values[c]) {
            printerLights_[c] = values[c];
            any = true;
        }
    if (any)
        markTablesStale();
}

void SimpleColourCorrector::getPrinterLights(int& red, int& green, int& blue) const
{
    red = printerLights_[0];
    green = printerLights_[1];
    blue = printerLights_[2];
}

void SimpleColourCorrector::setValue(float (&values)[3], float value, int channel)
{
    if (channel < -1 || channel > 2)
        return;
    bool any = false;
    for (int c = 0; c < 3; ++c)
        if ((channel == -1 || channel == c) && !(values[c] == value)) {
            values[c] = value;
            any = true;
        }
    if (any)
        markTablesStale();
}

void SimpleColourCorrector::setSlope(float value, int channel)
{
    setValue(slope_, value, channel);
}

void SimpleColourCorrector::setOffset(float value, int channel)
{
    setValue(offset_, value, channel);
}

void SimpleColourCorrector::setPower(float value, int channel)
{
    setValue(power_, value, channel);
}

float SimpleColourCorrector::getSlope(int channel) const
{
    return slope_[channelOf(channel)];
}

float SimpleColourCorrector::getOffset(int channel) const
{
    return offset_[channelOf(channel)];
}

float SimpleColourCorrector::getPower(int channel) const
{
    return power_[channelOf(channel)];
}
