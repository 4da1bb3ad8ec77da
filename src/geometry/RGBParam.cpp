#include "geometry/RGBParam.h"

RGBParam::RGBParam(double red, double green, double blue)
    : ColourParam(3)
{
    setRGB(red, green, blue);
    colours_[0] = QColor(255, 0, 0, 255);
    colours_[1] = QColor(0, 255, 0, 255);
    colours_[2] = QColor(0, 0, 255, 255);
}

RGBParam::~RGBParam() = default;

Param* RGBParam::clone() const
{
    return new RGBParam(*this);
}

std::string RGBParam::typeString() const
{
    return "RGB";
}

unsigned RGBParam::numComponents() const
{
    return 3;
}

std::string RGBParam::componentName(unsigned idx) const
{
    static const char* const names[] = {"Red", "Green", "Blue"};
    return idx < 3 ? names[idx] : std::string();
}
