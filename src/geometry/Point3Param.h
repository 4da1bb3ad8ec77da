#pragma once

#include "geometry/Param.h"
#include "geometry/types/Vector3.h"

// A 3-D point of doubles; components "X", "Y", "Z", drawn red, green, blue.
class Point3Param : public Param
{
public:
    explicit Point3Param(const Vector3& v);
    Point3Param(double x = 0.0, double y = 0.0, double z = 0.0);
    // Copies coordinates, ranges and colours.
    Point3Param(const Point3Param& other) = default;
    Point3Param& operator=(const Point3Param& other) = default;
    ~Point3Param() override;

    Param* clone() const override;
    void set(const Param& param) override;
    std::string typeString() const override;
    unsigned numComponents() const override;
    // Every coordinate within 1e-4.
    bool operator==(const Param& other) const override;
    bool operator!=(const Param& other) const override;
    std::string componentName(unsigned idx) const override;
    bool componentHasCurve(unsigned idx) const override;
    // Indices past Z read white and 0, are ignored by the setters, and give
    // the last range.
    QColor componentColour(unsigned idx) const override;
    void setComponentColour(unsigned idx, const QColor& colour) override;
    double getComponent(unsigned idx) const override;
    void setComponent(unsigned idx, double value) override;
    ParamRange& componentRange(unsigned idx) override;
    // Children "x", "y" and "z" ("%.17g"); an element without them (older
    // files) reads back keeping the current point.
    XMLElement* getXML() const override;
    bool setXML(const XMLElement& element) override;
    ParamEditor* createEditor(QWidget* parent) override;

    void getValue(Vector3& out) const;
    void get(double& x, double& y, double& z) const;
    void setValue(double x, double y, double z);

private:
    double v_[3];
    ParamRange ranges_[3];
    QColor colours_[3];
};
