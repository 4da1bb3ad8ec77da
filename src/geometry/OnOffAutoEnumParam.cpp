#include "geometry/OnOffAutoEnumParam.h"

OnOffAutoEnumParam::OnOffAutoEnumParam(int value)
    : EnumParam("OnOffAutoEnum", value)
{
    items_[On] = "On";
    items_[Off] = "Off";
    items_[Auto] = "Auto";
    range_ = ParamRange(0.0, 2.0, 0);
}

OnOffAutoEnumParam::~OnOffAutoEnumParam() = default;

Param* OnOffAutoEnumParam::clone() const
{
    return new OnOffAutoEnumParam(*this);
}

std::string OnOffAutoEnumParam::componentName(unsigned) const
{
    return "OnOffAuto";
}
