#include "nodes/tracking/AutoTrackMTParams.h"

MultiThreaderParam* AutoTrackMTParams::clone() const
{
    return new AutoTrackMTParams(*this);
}
