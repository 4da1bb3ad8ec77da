#include "geometry/CurvesGroup.h"

CurvesGroup::CurvesGroup(const std::string& name, const std::string& kind) : name_(name), kind_(kind) {}

void CurvesGroup::addCurve(const CurvesGroupCurve& curve)
{
    curves_.push_back(curve);
}

void CurvesGroup::setMeasuredFrames(int first, int last, const uint8_t* flags)
{
    measured_.clear();
    measuredFirst_ = first;
    if (last < first || !flags)
        return;
    measured_.assign(flags, flags + (int64_t(last) - first + 1));
}

bool CurvesGroup::isMeasured(int frame) const
{
    const int64_t index = int64_t(frame) - measuredFirst_;
    return index >= 0 && index < int64_t(measured_.size()) && measured_[size_t(index)] != 0;
}
