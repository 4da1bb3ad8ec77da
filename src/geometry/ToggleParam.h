#pragma once

#include "geometry/Param.h"

// An on/off switch; keys of its curve are held, not interpolated.
class ToggleParam : public Param
{
public:
    explicit ToggleParam(bool value = false);
    ToggleParam(const ToggleParam& other) = default;
    ToggleParam& operator=(const ToggleParam& other) = default;
    ~ToggleParam() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    // 1 when on, 0 when off.
    double getComponent(unsigned idx) const override;
    // On when floor(value + 0.5) is not 0.
    void setComponent(unsigned idx, double value) override;
    // One range 0 to 1 with both clamp bits, shared by every toggle.
    ParamRange& componentRange(unsigned idx) override;
    int defaultInterpMode(unsigned idx) const override;
    // A "value" child "true" or "false"; only "true" reads as on.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    void getValue(bool& out) const { out = value_; }
    void setValue(bool value) { value_ = value; }

private:
    bool value_;
};
