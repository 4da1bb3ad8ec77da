#include "raster/WarpMap.h"

#include "raster/Raster.h"

WarpMap::WarpMap(int32_t w, int32_t h)
{
    if (!Raster::validWindow(Extents(w, h)))
        return;
    width = w;
    height = h;
    positions.reset(new Point2[size_t(w) * size_t(h)]);
    Point2* p = positions.get();
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j)
            *p++ = Point2(j, i);
}
