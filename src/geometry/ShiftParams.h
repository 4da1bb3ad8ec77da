#pragma once

#include "utils/MultiThreaderParam.h"

class Raster;

// The job record of the shifted-linear prefilter: the raster filtered in
// place and the weights of the recursion y[i] = c x[i] + d y[i - 1].
//
// The fixed-point weights of the integer pixel types are c and d scaled by
// 256 and rounded so that they add up to exactly 256: the sums are shifted
// right by 8 bits, and a flat image then stays flat.
class ShiftParams : public MultiThreaderParam
{
public:
    ShiftParams() = default;
    ShiftParams(const ShiftParams&) = default;
    ShiftParams& operator=(const ShiftParams&) = default;
    ~ShiftParams() override;

    MultiThreaderParam* clone() const override;

    Raster* raster = nullptr;
    double weight = 0.0;
    double previousWeight = 0.0;
    int weightFixed = 0;
    int previousWeightFixed = 0;
    // Threads of the run; the column pass cuts the columns into this many
    // blocks of blockWidth columns.
    int threadCount = 1;
    int blockWidth = 1;
};
