#pragma once

#include "geometry/CurvesGroupCurve.h"
#include "utils/UniqueId.h"

#include <cstdint>
#include <string>
#include <vector>

// A named set of curves that the curve editors show together (the position
// of one track, the parameters of one node...), with the frames on which
// its owner holds a measurement. Plain data: the editors draw and edit it.
class CurvesGroup
{
public:
    // kind says what owns the curves ("userTrack", ...).
    CurvesGroup(const std::string& name, const std::string& kind);

    void addCurve(const CurvesGroupCurve& curve);
    int numCurves() const { return int(curves_.size()); }
    const CurvesGroupCurve& curve(int index) const { return curves_[size_t(index)]; }
    CurvesGroupCurve& curve(int index) { return curves_[size_t(index)]; }

    // A copy of one flag per frame first..last; an empty range keeps none.
    void setMeasuredFrames(int first, int last, const uint8_t* flags);
    // The flag of frame, false outside the stored frames.
    bool isMeasured(int frame) const;
    int measuredFirst() const { return measuredFirst_; }
    const std::vector<uint8_t>& measuredFrames() const { return measured_; }

    std::string name_;
    std::string kind_;
    UniqueId id_;
    std::string unit_;
    // The curve editor makes a selected group current; a locked group's
    // curves are read only there.
    bool selected_ = false;
    bool locked_ = false;

private:
    std::vector<CurvesGroupCurve> curves_;
    int measuredFirst_ = 0;
    std::vector<uint8_t> measured_;
};
