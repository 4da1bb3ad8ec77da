#include "nodes/solver/RangeSearchMTParams.h"

MultiThreaderParam* RangeSearchMTParams::clone() const
{
    return new RangeSearchMTParams(*this);
}
