#include "geometry/Camera.h"

#include "utils/XMLElement.h"

#include <charconv>
#include <cmath>

namespace {

// "%g" whatever locale Qt gave the C library: preset files are shared.
std::string formatG(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

} // namespace

Camera::Preset::Preset()
    : name("Unknown")
    , frameAspect(1.0)
    , filmBackHeight(18.672)
    , pixelAspect(1.0)
    , frameAspectNumerator(-1.0)
    , frameAspectDenominator(-1.0)
{
}

Camera::Preset::Preset(const std::string& name, double frameAspect, double filmBackHeight, double pixelAspect,
                       double frameAspectNumerator, double frameAspectDenominator)
    : name(name)
    , frameAspect(frameAspect)
    , filmBackHeight(filmBackHeight)
    , pixelAspect(pixelAspect)
    , frameAspectNumerator(frameAspectNumerator)
    , frameAspectDenominator(frameAspectDenominator)
{
}

bool Camera::Preset::operator==(const Preset& other) const
{
    return name == other.name && std::fabs(frameAspect - other.frameAspect) < 1e-5 &&
           std::fabs(filmBackHeight - other.filmBackHeight) < 1e-5 && std::fabs(pixelAspect - other.pixelAspect) < 1e-5;
}

XMLElement* Camera::Preset::getXML() const
{
    auto* element = new XMLElement("cameraPreset");
    element->addChild(new XMLElement("name", name));
    element->addChild(new XMLElement("pixelAspect", formatG(pixelAspect)));
    const std::string aspect = (frameAspectNumerator > 0 && frameAspectDenominator > 0)
                                   ? formatG(frameAspectNumerator) + "/" + formatG(frameAspectDenominator)
                                   : formatG(frameAspect);
    element->addChild(new XMLElement("frameAspect", aspect));
    element->addChild(new XMLElement("filmBackHeight", formatG(filmBackHeight)));
    return element;
}
