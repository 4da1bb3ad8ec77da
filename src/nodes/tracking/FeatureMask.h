#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/types/Point2.h"

class Raster;

// The square of half-size r around the pixel nearest to p, clipped to the
// raster, in offsets from the raster's origin (0 is its first column and
// row). The unset rectangle without a raster; one with xmin > xmax or
// ymin > ymax when the square misses the raster.
IntRectangle squareAroundPoint(const Raster* raster, const Point2& p, int r);

// Raises every byte of an 8-bit mask (A8) in squareAroundPoint(mask, p, r)
// by 1, stopping at 255, so that overlapping marks add up without wrapping.
// The corner detector is run on the mask with value 0, so no new corner
// starts that near an existing feature. Other pixel types are left alone.
void markFeatureInMask(Raster* mask, const Point2& p, int r);
