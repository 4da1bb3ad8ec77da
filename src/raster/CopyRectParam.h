#pragma once

#include "geometry/types/Extents.h"
#include "utils/MultiThreaderParam.h"

#include <cstdint>
#include <vector>

class Raster;

// The job record of the rectangle and quadrilateral copies of Raster: each
// worker of the MultiThreader gets its own clone and writes only the
// destination rows it is given.
class CopyRectParam : public MultiThreaderParam
{
public:
    CopyRectParam(const Raster* source, Raster* destination, const Extents& sourceRect,
                  const Extents& destinationRect);
    CopyRectParam(const CopyRectParam&) = default;
    CopyRectParam& operator=(const CopyRectParam&) = default;
    ~CopyRectParam() override;

    MultiThreaderParam* clone() const override;

    const Raster* source_ = nullptr;
    Raster* destination_ = nullptr;
    // The rectangles of copyRect and copyRectFlipped; unset for copyRotate.
    Extents sourceRect_;
    Extents destinationRect_;
    // Scaled copies: source position of the first destination pixel
    // (step x 0.5 + the source rectangle's x0, y0) and source pixels per
    // destination pixel, x then y.
    float start_[2] = {0.0f, 0.0f};
    float step_[2] = {0.0f, 0.0f};
    // Scaled copies: the source column of every destination column, worked
    // out once by the caller and shared by the clones (not owned); null
    // makes each row work it out itself. Filtered copyRotate without
    // rotation: the left source column of each destination column counted
    // from the source window's x0 (-1 where no sample is taken), and in
    // fractions_ the weight of the right one.
    const int32_t* columns_ = nullptr;
    const float* fractions_ = nullptr;
    // Filtered copyRotate without rotation, per worker: the source rows last
    // read as four floats a pixel, and which rows they are.
    std::vector<float> rowFloats_[2];
    int64_t rowOfFloats_[2] = {INT64_MIN, INT64_MIN};
    // copyRotate: the destination-to-source map, row-major m00 .. m22.
    double matrix_[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
};

// The row functions run by the MultiThreader for destination row y.
void copyRectFunc(int y, MultiThreaderParam* param);
void copyRectFlippedFunc(int y, MultiThreaderParam* param);
void copyRotateFunc(int y, MultiThreaderParam* param);
void copyRotateFilteredFunc(int y, MultiThreaderParam* param);
