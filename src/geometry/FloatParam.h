#pragma once

#include "geometry/Param.h"

// A single-precision number with its range.
class FloatParam : public Param
{
public:
    explicit FloatParam(double value = 0.0);
    FloatParam(const FloatParam& other) = default;
    FloatParam& operator=(const FloatParam& other) = default;
    ~FloatParam() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    // Equal within 1e-4, the difference taken in single precision.
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    // A "value" child, "%g" (six significant digits).
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    virtual ParamRange& range();
    const ParamRange& range() const { return range_; }

    // With clamped, passed through the range's clamp with its own flags.
    void getValue(float& out, bool clamped) const;
    void setValue(float value, bool clamped);

private:
    float value_;
    ParamRange range_;
};
