#pragma once

#include "utils/UniqueId.h"

class RasterClip;

// First and last frame of a clip as seen at one of its layers (nil: the
// clip's current layer; the clip's own id: the clip itself). A layer's own
// in and out frames, and for the clip the in and out of its clip-information
// layer, narrow the clip's range; -1 in any of them takes the clip's value.
// A null clip, and a multi-track sequence, give -1 and -1.
void getLayerFrameRange(const RasterClip* clip, const UniqueId& layerId, int& first, int& last);
