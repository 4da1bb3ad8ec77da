#pragma once

#include "geometry/Param.h"

#include <map>
#include <string>

// A choice from a list: an int value with labelled items, under a type name
// of the owner's choosing (the type string). Values are held to the range
// whenever they pass getValue/setValue, not when set as a component.
class EnumParam : public Param
{
public:
    using Items = std::map<int, std::string>;

    // No items; default range (0 to 1, no clamping).
    EnumParam(const std::string& typeName, int value);
    // Items 0 .. count - 1 labelled in order, range 0 to count - 1 without
    // clamping, value 0, empty type name. Null labels count as empty texts.
    EnumParam(int count, const char* const* labels);
    EnumParam(const EnumParam& other) = default;
    EnumParam& operator=(const EnumParam& other) = default;
    ~EnumParam() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    int defaultInterpMode(unsigned idx) const override;
    // The base element with a "value" child ("%d"); an element without one
    // (older files) reads back keeping the current value.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    virtual Items& items();
    virtual ParamRange& range();
    const Items& items() const { return items_; }
    const ParamRange& range() const { return range_; }

    // The value passed through the range's clamp with its own flags.
    void getValue(int& out) const;
    void setValue(int value);
    // The stored value as it is.
    int value() const { return value_; }

protected:
    std::string typeName_;
    int value_ = 0;
    Items items_;
    ParamRange range_;
};
