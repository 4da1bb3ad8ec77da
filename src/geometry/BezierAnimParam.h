#pragma once

#include "geometry/AnimParam.h"
#include "geometry/BezierParam.h"

#include <vector>

class IOReadBuffer;
class IOWriteBuffer;
class XMLElement;

// An animated parameter with one key curve per component of its kind.
// Setting a value at a frame keys every component curve there; reading one
// evaluates every curve.
class BezierAnimParam : public AnimParam
{
public:
    // The version of the binary record written, and the newest read.
    static constexpr int BINARY_VERSION = 1;

    // A fresh identifier, a clone of param and one empty curve per
    // component, each starting in the component's interpolation mode. The
    // value param holds is not keyed.
    explicit BezierAnimParam(const Param& param);
    BezierAnimParam(const BezierAnimParam& other);
    BezierAnimParam& operator=(const BezierAnimParam& other);
    ~BezierAnimParam() override;

    AnimParam* clone() const override;
    // Keys value at time on every curve; another kind, or a disabled
    // parameter, changes nothing.
    void setValue(double time, const Param& value) override;
    // The value at time into out; out is untouched while disabled.
    bool getValue(double time, Param& out) const override;
    void removeKey(double time) override;
    // Removes the keys strictly between from and to.
    void removeKeysBetween(double from, double to) override;
    void removeAllKeys() override;

    // As setValue, with key flags; keys whose flags share a bit with a
    // non-zero protectMask are left as they are.
    virtual void setKey(double time, const Param& value, int flags, int protectMask);
    // 0 (0, false) for a curve index past the curves.
    virtual int numKeys(unsigned curveIdx) const;
    virtual double keyFrame(int keyIdx, unsigned curveIdx) const;
    virtual bool isKey(double time, unsigned curveIdx) const;
    virtual void setCurve(unsigned idx, const BezierParam& curve);
    virtual void setRange(double inPoint, double outPoint);
    virtual void setInPoint(double x);
    virtual void setOutPoint(double x);
    // The latest in point and the earliest out point over the curves.
    virtual double inPoint() const;
    virtual double outPoint() const;
    // False, changing nothing, when the curve counts differ.
    virtual bool merge(const BezierAnimParam& other);
    // "bezierAnimParam" with one "curve" child per component, named and
    // coloured by attributes.
    virtual XMLElement* getXML() const;
    // Curves are matched to components by their "componentName".
    virtual bool setXML(const XMLElement& element);
    // False when the data ran short, held a damaged count, or came from an
    // unknown or newer record form. Curves beyond the kind's components are
    // read and dropped, and missing ones are empty, so the curves always
    // match the components.
    virtual bool read(IOReadBuffer& buffer);
    virtual void write(IOWriteBuffer& buffer) const;

    // The curve of component idx after taking the component's colour. An
    // index past the curves is reported and gives a spare empty curve.
    BezierParam& curve(unsigned idx);
    const BezierParam& curve(unsigned idx) const;
    unsigned numCurves() const { return unsigned(curves_.size()); }

    // Every curve equals the other's curve at the same index.
    bool operator==(const BezierAnimParam& other) const;
    // True unless some curve equals the other's at the same index.
    bool allCurvesDiffer(const BezierAnimParam& other) const;

protected:
    BezierParam defaultCurve(unsigned idx) const;

    std::vector<BezierParam> curves_;
};
