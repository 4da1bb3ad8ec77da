#pragma once

#include "geometry/ColourParam.h"

// A red, green, blue colour of doubles, its curves drawn in red, green and
// blue.
class RGBParam : public ColourParam
{
public:
    RGBParam(double red = 0.0, double green = 0.0, double blue = 0.0);
    RGBParam(const RGBParam& other) = default;
    RGBParam& operator=(const RGBParam& other) = default;
    ~RGBParam() override;

    Param* clone() const override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    // "Red", "Green", "Blue".
    std::string componentName(unsigned idx) const override;
};
