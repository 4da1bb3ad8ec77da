#include "fileio/RasterWindowCheck.h"

#include "raster/Raster.h"

bool rasterWindowInside(const Raster& raster, int x0, int x1, int y0, int y1)
{
    const Extents& e = raster.extents();
    return raster.hasPixels() && x0 <= x1 && y0 <= y1 && x0 >= e.x0 && x1 <= e.x1 && y0 >= e.y0 && y1 <= e.y1;
}
