#pragma once

#include "geometry/Param.h"

// A colour of one to four double components, each with its own range and
// display colour; the kinds say how many and what they are called.
class ColourParam : public Param
{
public:
    static constexpr int MAX_COMPONENTS_ = 4;

    ColourParam(const ColourParam& other) = default;
    ColourParam& operator=(const ColourParam& other) = default;
    ~ColourParam() override;

    void set(const Param& param) override;
    unsigned numComponents() const override;
    // Every component in use differs by less than 1e-4.
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    bool componentHasCurve(unsigned idx) const override;
    // Indices at or past MAX_COMPONENTS_ read white (get), 0 (getComponent)
    // and are ignored by the setters; componentRange gives the last range.
    QColor componentColour(unsigned idx) const override;
    void setComponentColour(unsigned idx, const QColor& colour) override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    // Children "colour0", "colour1"... with "%g" of each component in use.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    // Components 0 to 2.
    void getRGB(double& red, double& green, double& blue) const;
    void setRGB(double red, double green, double blue);

protected:
    // A count outside 1 to MAX_COMPONENTS_ is reported and held to it.
    explicit ColourParam(int numComponents);

    int numComponents_;
    double values_[MAX_COMPONENTS_] = {};
    ParamRange ranges_[MAX_COMPONENTS_];
    QColor colours_[MAX_COMPONENTS_];
};
