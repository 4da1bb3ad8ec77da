#pragma once

#include "geometry/types/IntRectangle.h"
#include "geometry/LensMapping.h"
#include "geometry/types/Point2.h"
#include "utils/MultiThreaderParam.h"

class LensModel;
class Raster;
class RasterSampler;

// The job record of the lens rendering rows. Each destination pixel (x, y)
// has its centre (x + 0.5, y + 0.5) moved by preOffset into the frame of the
// model, mapped (distorted when undistorting an image, undistorted when
// distorting one), moved by postOffset into the source's frame and read
// there from the prefiltered source at that position less the interpolation
// shift.
class LensModelParams : public MultiThreaderParam
{
public:
    LensModelParams() = default;
    LensModelParams(const LensModelParams&) = default;
    LensModelParams& operator=(const LensModelParams&) = default;
    ~LensModelParams() override;

    MultiThreaderParam* clone() const override;

    int xmin = 0;
    int xmax = -1;
    // tau = 1/2 - sqrt(1/12), subtracted from every sampling position given
    // in pixel-centre coordinates.
    float shift = 0.0f;
    const LensModel* lens = nullptr;
    double focal = 0.0;
    double frame = 0.0;
    const RasterSampler* sampler = nullptr;
    const Raster* source = nullptr;
    Raster* destination = nullptr;
    IntRectangle window;
    bool hasWindow = false;

    // The model evaluated once for the whole image.
    LensMapping mapping;
    bool inverse = false;
    Point2 preOffset;
    Point2 postOffset;
};
