#pragma once

#include "geometry/EnumParam.h"

// The three-way choice "On", "Off", "Auto" (values 0, 1, 2) that image-file
// options such as compression offer.
class OnOffAutoEnumParam : public EnumParam
{
public:
    enum Value { On = 0, Off = 1, Auto = 2 };

    explicit OnOffAutoEnumParam(int value = Auto);
    OnOffAutoEnumParam(const OnOffAutoEnumParam& other) = default;
    OnOffAutoEnumParam& operator=(const OnOffAutoEnumParam& other) = default;
    ~OnOffAutoEnumParam() override;

    Param* clone() const override;
    std::string componentName(unsigned idx) const override;
};
