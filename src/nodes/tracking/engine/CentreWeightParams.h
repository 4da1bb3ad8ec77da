#pragma once

#include "geometry/types/FloatRectangle.h"
#include "utils/MultiThreaderParam.h"

#include <array>
#include <cstdint>
#include <vector>

class Raster;
class RasterSampler;
struct TrackingParams;

// The job of weighting the pixels of a track's pattern window by how little
// they look like the window's border and how near its centre they lie, one
// row per item. Workers share everything but the record itself; each writes
// only its own row of the weights.
class CentreWeightParams : public MultiThreaderParam
{
public:
    CentreWeightParams() = default;
    CentreWeightParams(const CentreWeightParams& other) = default;
    ~CentreWeightParams() override;

    CentreWeightParams* clone() const override;

    // Weighs row r of the window into weights.
    static void centreWeightRow(int r, MultiThreaderParam* param);

    FloatRectangle absoluteWindow;
    FloatRectangle relativeWindow;
    int32_t width = 0;
    int32_t height = 0;
    const RasterSampler* sampler = nullptr;
    const Raster* raster = nullptr;
    const std::vector<std::array<float, 3>>* borderColours = nullptr;
    const TrackingParams* trackingParams = nullptr;
    const float* similarity = nullptr; // 256 entries
    float* weights = nullptr;          // width x height
    float gaussX = 0.0f;
    float gaussY = 0.0f;
};
