#pragma once

#include "geometry/Param.h"
#include "utils/UniqueLabel.h"

#include <memory>

// A parameter whose value changes over time (frames). It keeps a clone of
// the parameter it was built from, which fixes the kind and the number,
// names and colours of its components; values go in and come out as
// ordinary parameters of that kind.
class AnimParam : public UniqueLabel
{
public:
    // A fresh identifier and a clone of param.
    explicit AnimParam(const Param& param);
    // The same identifier and a clone of the other's parameter.
    AnimParam(const AnimParam& other);
    AnimParam& operator=(const AnimParam& other);
    ~AnimParam() override;

    virtual AnimParam* clone() const = 0;
    virtual void setValue(double time, const Param& value) = 0;
    virtual bool getValue(double time, Param& out) const = 0;
    virtual void removeKey(double time) = 0;
    virtual void removeKeysBetween(double from, double to) = 0;
    virtual void removeAllKeys() = 0;
    // When off, values are neither keyed nor delivered.
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const;

    // The kind's parameter (its value is not the animated one).
    const Param& param() const { return *param_; }

protected:
    std::unique_ptr<Param> param_;
    bool enabled_ = true;
};
