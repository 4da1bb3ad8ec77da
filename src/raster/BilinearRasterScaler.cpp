#include "raster/BilinearRasterScaler.h"

#include "raster/Quad.h"
#include "raster/Raster.h"
#include "raster/RasterSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace
{

// The inclusive pixel bounds as corners, in the same order for source and
// destination, so that the mapping is the axis-aligned scale and shift that
// puts corner pixel on corner pixel.
Quad boundsCorners(const IntRectangle& r)
{
    return Quad(r.xmin, r.ymin, r.xmax, r.ymin, r.xmin, r.ymax, r.xmax, r.ymax);
}

} // namespace

bool BilinearRasterScaler::scaleQuad(const Raster& source, const Quad& sourceCorners, Raster& destination,
                                     const Quad& destinationCorners)
{
    destination.copyRotate(source, sourceCorners, destinationCorners, true);
    return true;
}

bool BilinearRasterScaler::scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                                 const IntRectangle& destinationRect)
{
    const int64_t sw = int64_t(sourceRect.xmax) - sourceRect.xmin + 1;
    const int64_t sh = int64_t(sourceRect.ymax) - sourceRect.ymin + 1;
    const int64_t dw = int64_t(destinationRect.xmax) - destinationRect.xmin + 1;
    const int64_t dh = int64_t(destinationRect.ymax) - destinationRect.ymin + 1;
    if (sw < 1 || sh < 1 || dw < 1 || dh < 1 || !source.hasMemory() || !destination.hasMemory())
        return true;
    // A rectangle one pixel wide or high gives coinciding corners, which
    // define no mapping: such scalings are sampled below alone.
    const bool degenerate = sw == 1 || sh == 1 || dw == 1 || dh == 1;
    bool result = true;
    if (!degenerate)
        result = scaleQuad(source, boundsCorners(sourceRect), destination, boundsCorners(destinationRect));

    // The filtered copy leaves alone every pixel whose four source pixels
    // are not all inside the source: the last row and column of a whole
    // raster. Those are sampled with the source's edge pixels repeated.
    RasterSampler sampler;
    sampler.setFilter(RasterSampler::BILINEAR);
    sampler.setEdgeMode(RasterSampler::EDGE_CLAMP);
    const Extents& sWin = source.extents();
    const Extents& dWin = destination.extents();
    const double stepX = dw > 1 ? double(sw - 1) / double(dw - 1) : 0.0;
    const double stepY = dh > 1 ? double(sh - 1) / double(dh - 1) : 0.0;
    const int64_t y0 = std::max<int64_t>(destinationRect.ymin, dWin.y0);
    const int64_t y1 = std::min<int64_t>(destinationRect.ymax, dWin.y1);
    const int64_t x0 = std::max<int64_t>(destinationRect.xmin, dWin.x0);
    const int64_t x1 = std::min<int64_t>(destinationRect.xmax, dWin.x1);
    if (x1 < x0 || y1 < y0)
        return result;
    // The columns whose pair of source columns reaches past the source, the
    // same on every row: only those are visited on rows that stay inside.
    std::vector<int64_t> edgeColumns;
    for (int64_t x = x0; x <= x1; ++x)
    {
        const double sx = sourceRect.xmin + double(x - destinationRect.xmin) * stepX;
        const int64_t i = int64_t(std::floor(sx));
        if (degenerate || i < sWin.x0 || i + 1 > sWin.x1)
            edgeColumns.push_back(x);
    }
    auto sampleAt = [&](int64_t x, int64_t y, double sy) {
        const double sx = sourceRect.xmin + double(x - destinationRect.xmin) * stepX;
        float r, g, b, a;
        if (sampler.sampleRGBA(source, float(sx + 0.5), float(sy + 0.5), r, g, b, a))
            destination.setRGBA(int(x), int(y), r, g, b, a);
    };
    for (int64_t y = y0; y <= y1; ++y)
    {
        const double sy = sourceRect.ymin + double(y - destinationRect.ymin) * stepY;
        const int64_t j = int64_t(std::floor(sy));
        const bool rowReaches = j < sWin.y0 || j + 1 > sWin.y1;
        if (degenerate || rowReaches)
        {
            for (int64_t x = x0; x <= x1; ++x)
                sampleAt(x, y, sy);
        }
        else
        {
            for (const int64_t x : edgeColumns)
                sampleAt(x, y, sy);
        }
    }
    return result;
}
