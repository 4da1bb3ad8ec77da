#include "nodes/solver/TrackerTableMTParams.h"

MultiThreaderParam* TrackerTableMTParams::clone() const
{
    return new TrackerTableMTParams(*this);
}
