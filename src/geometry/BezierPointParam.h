#pragma once

#include "geometry/BezierCurve.h"
#include "geometry/Param.h"

// One point of a 2-D Bezier outline with its two handles, as six double
// components: "LeftX", "LeftY", "AnchorX", "AnchorY", "RightX", "RightY".
// Only the anchor components are shown as curves; there is no editor. The
// components lie in the order of a curve key's in-tangent, anchor and
// out-tangent, so a key converts to the parameter and back by copying.
class BezierPointParam : public Param
{
public:
    static constexpr int NUM_COMPONENTS = 6;

    // All components 0, drawn red, green, red, green, red, green.
    BezierPointParam();
    // The key's in-tangent, anchor and out-tangent; colours as above.
    explicit BezierPointParam(const BezierCurve::Point& key);
    // Values and colours; the ranges start at their defaults, as a new
    // outline point's do.
    BezierPointParam(const BezierPointParam& other);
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

    // Writes the six components into the key's in-tangent, anchor and
    // out-tangent; its flags stay.
    void getKey(BezierCurve::Point& key) const;

private:
    double values_[NUM_COMPONENTS] = {};
    ParamRange ranges_[NUM_COMPONENTS];
    QColor colours_[NUM_COMPONENTS];
};
