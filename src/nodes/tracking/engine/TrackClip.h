#pragma once

#include "geometry/types/Extents.h"
#include "utils/UniqueId.h"

// What a track needs to know of the clip it is tracked on. The clip model
// sits above the tracking engine (clips carry tracks in their metadata), so
// tracks see clips only through this face, which RasterClip implements.
class TrackClip
{
public:
    virtual ~TrackClip();

    // The id under which a track keys its data for this clip.
    virtual UniqueId trackClipId() const = 0;
    // First and last frame of the clip in its current metadata layer.
    virtual void getTrackFrameRange(int& first, int& last) const = 0;
    // Inclusive image window of the clip's frames.
    virtual Extents getTrackImageExtents() const = 0;
};
