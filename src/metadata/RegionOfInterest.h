#pragma once

#include "geometry/types/IntRectangle.h"

// The region a layer works in, from the layer's own region, the clip's
// (its clip-information layer's) and the clip's frame extents; any of them
// may be unset. An unset clip region is the extents, an unset layer region
// the clip region; a layer region that contains the clip region stays, one
// outside it becomes the clip region, any other is cut to it.
IntRectangle regionOfInterest(const IntRectangle& layerRegion, const IntRectangle& clipRegion,
                              const IntRectangle& extents);
