#pragma once

#include "geometry/Param.h"

#include <string>

// A text; its one numeric component reads 0 and writing it empties the text.
class StringParam : public Param
{
public:
    explicit StringParam(const std::string& value = std::string());
    StringParam(const StringParam& other) = default;
    StringParam& operator=(const StringParam& other) = default;
    ~StringParam() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    // Byte for byte.
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    // One range 0 to 0 with both clamp bits, shared by every text.
    ParamRange& componentRange(unsigned idx) override;
    int defaultInterpMode(unsigned idx) const override;
    // A "value" child holding the text unchanged.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    void getValue(std::string& out) const { out = value_; }
    const std::string& value() const { return value_; }
    void setValue(const std::string& value) { value_ = value; }

protected:
    std::string value_;
};
