#pragma once

#include "utils/UniqueId.h"

class RasterClip;

// First and last frame of a clip as seen at one of its layers. Layers have
// no frame ranges of their own yet, so every layer gives the clip's range;
// a null clip gives -1 and -1.
void getLayerFrameRange(const RasterClip* clip, const UniqueId& layerId, int& first, int& last);
