#include "geometry/Histogram3D.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

void Histogram3D::write(IOWriteBuffer& buffer) const
{
    buffer.putInt(1);
    buffer.putPoint3(min);
    buffer.putPoint3(max);
    buffer.putInt(int32_t(nx));
    buffer.putInt(int32_t(ny));
    buffer.putInt(int32_t(nz));
    for (int count : bins)
        buffer.putInt(count);
}

bool Histogram3D::read(IOReadBuffer& buffer)
{
    Histogram3D h;
    (void)buffer.getInt(); // the version: every version has this layout
    buffer.getPoint3(h.min);
    buffer.getPoint3(h.max);
    const int32_t dims[3] = {buffer.getInt(), buffer.getInt(), buffer.getInt()};
    if (buffer.failed())
        return false;
    // The product of three 32-bit dimensions needs 64 bits (and more when
    // all three are large): check each step against the cap first.
    uint64_t cells = 1;
    for (int32_t d : dims) {
        if (d < 0) {
            std::fprintf(stderr, "3D histogram record: negative dimension %d\n", d);
            buffer.markFailed();
            return false;
        }
        cells *= uint64_t(d);
        if (cells > maxBins) {
            std::fprintf(stderr, "3D histogram record: more than %llu bins\n", (unsigned long long)maxBins);
            buffer.markFailed();
            return false;
        }
    }
    if (cells * sizeof(int32_t) > buffer.remaining()) {
        std::fprintf(stderr, "3D histogram record: %llu bins but only %llu bytes left\n",
                     (unsigned long long)cells, (unsigned long long)buffer.remaining());
        buffer.markFailed();
        return false;
    }
    h.nx = uint32_t(dims[0]);
    h.ny = uint32_t(dims[1]);
    h.nz = uint32_t(dims[2]);
    h.bins.assign(size_t(cells), 0);
    h.updateScales();
    int64_t total = 0;
    for (int& count : h.bins) {
        count = buffer.getInt();
        total += count;
        if (count > h.maxCount)
            h.maxCount = count;
    }
    if (buffer.failed())
        return false;
    h.total = int(std::clamp<int64_t>(total, INT_MIN, INT_MAX));
    *this = std::move(h);
    return true;
}

void Histogram3D::updateScales()
{
    const uint32_t n[3] = {nx, ny, nz};
    for (int axis = 0; axis < 3; ++axis) {
        scale[axis] = double(n[axis]) / (max[axis] - min[axis]);
        binSize[axis] = 1.0 / scale[axis];
    }
}
