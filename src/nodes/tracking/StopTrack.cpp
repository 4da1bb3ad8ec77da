#include "nodes/tracking/StopTrack.h"

#include "nodes/tracking/engine/UserTrack.h"

void stopTrack(UserTrack* track)
{
    if (!track)
        return;
    track->trackFailed_ = true;
    track->clearReferenceWindows();
}
