#pragma once

#include "geometry/Param.h"

// One point of a 2-D Bezier outline with its two handles, as six double
// components: "LeftX", "LeftY", "AnchorX", "AnchorY", "RightX", "RightY".
// Only the anchor components are shown as curves; there is no editor.
class BezierPointParam : public Param
{
public:
    static constexpr int NUM_COMPONENTS = 6;

    // All components 0, drawn red, green, red, green, red, green.
    BezierPointParam();
    BezierPointParam(const BezierPointParam& other) = default;
    BezierPointParam& operator=(const BezierPointParam& other) = default;
    ~BezierPointParam() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    // Every component within 1e-4.
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    // Indices past the six read white and 0, are ignored by the setters and
    // give the last range.
    QColor componentColour(unsigned idx) const override;
    void setComponentColour(unsigned idx, const QColor& colour) override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    // Reported and null: outline points are edited in the viewer.
    ParamEditor* createEditor(QWidget* parent) override;

private:
    double values_[NUM_COMPONENTS] = {};
    ParamRange ranges_[NUM_COMPONENTS];
    QColor colours_[NUM_COMPONENTS];
};
