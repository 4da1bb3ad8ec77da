#pragma once

#include "geometry/Param.h"
#include "geometry/types/Point2.h"

// A 2-D point of doubles; components "X" and "Y", drawn red and green.
class Point2Param : public Param
{
public:
    explicit Point2Param(const Point2& p);
    Point2Param(double x = 0.0, double y = 0.0);
    // Copies coordinates, ranges and colours.
    Point2Param(const Point2Param& other) = default;
    Point2Param& operator=(const Point2Param& other) = default;
    ~Point2Param() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    // Every coordinate within 1e-4.
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    // Indices past Y read white and 0, are ignored by the setters, and give
    // the last range.
    QColor componentColour(unsigned idx) const override;
    void setComponentColour(unsigned idx, const QColor& colour) override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    // Children "x" and "y" ("%.17g"); an element without them (older files)
    // reads back keeping the current point.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    void getValue(Point2& out) const;
    void get(double& x, double& y) const;
    void setValue(double x, double y);

private:
    double v_[2];
    ParamRange ranges_[2];
    QColor colours_[2];
};
