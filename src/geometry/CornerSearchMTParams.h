#pragma once

#include "utils/MultiThreaderParam.h"

class Raster;

// Job record of the checkerboard corner score, one image row per item.
class CornerSearchMTParams : public MultiThreaderParam
{
public:
    MultiThreaderParam* clone() const override { return new CornerSearchMTParams(*this); }

    // Inclusive columns scored in each row.
    int xFirst = 0;
    int xLast = -1;
    // Ring radii tried, inclusive.
    int minRadius = 2;
    int maxRadius = 4;
    // Least spread between the brightest and darkest ring sample.
    int contrast = 10;
    // Not owned: the A8 image (read by every worker) and the A8 score image
    // (each worker writes only its own rows).
    const Raster* source = nullptr;
    Raster* corner = nullptr;
};
