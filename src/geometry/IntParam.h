#pragma once

#include "geometry/Param.h"

// A signed 32-bit integer with its range.
class IntParam : public Param
{
public:
    explicit IntParam(int value = 0);
    IntParam(const IntParam& other) = default;
    IntParam& operator=(const IntParam& other) = default;
    ~IntParam() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    double getComponent(unsigned idx) const override;
    // floor(value + 0.5), held to the int range.
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    virtual ParamRange& range();
    const ParamRange& range() const { return range_; }

    // With clamped, passed through the range's clamp with its own flags and
    // truncated toward zero.
    void getValue(int& out, bool clamped) const;
    void setValue(int value, bool clamped);

private:
    int value_;
    ParamRange range_;
};
