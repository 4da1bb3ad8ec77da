#include "nodes/tracking/StereoCornerMTParams.h"

MultiThreaderParam* StereoCornerMTParams::clone() const
{
    return new StereoCornerMTParams(*this);
}
