#pragma once

#include "geometry/types/Vector3.h"

#include <cstdint>
#include <vector>

class IOReadBuffer;
class IOWriteBuffer;

// A regular grid of integer counts over the box [min, max], nx by ny by nz
// bins with x varying fastest in the order its users fill it. Its owners
// create it empty, copy it and keep it in their binary records; it offers no
// way of adding counts.
class Histogram3D
{
public:
    // Largest bin count a record may hold; larger grids are refused on
    // reading before anything is allocated.
    static constexpr uint64_t maxBins = uint64_t(1) << 28;

    Histogram3D() = default;
    Histogram3D(const Histogram3D&) = default;
    Histogram3D& operator=(const Histogram3D&) = default;
    virtual ~Histogram3D() = default;

    void write(IOWriteBuffer& buffer) const;
    // False, the histogram unchanged and the buffer failed, when the record
    // is short, a dimension is negative or the counts cannot all be there.
    bool read(IOReadBuffer& buffer);

    // scale = bins per unit along each axis, binSize its inverse.
    void updateScales();

    uint32_t nx = 0;
    uint32_t ny = 0;
    uint32_t nz = 0;
    int maxCount = 0;
    int total = 0;
    std::vector<int> bins;
    Vector3 min{0.0, 0.0, 0.0};
    Vector3 max{100.0, 100.0, 100.0};
    double scale[3] = {0.0, 0.0, 0.0};
    double binSize[3] = {1.0, 1.0, 1.0};
};
