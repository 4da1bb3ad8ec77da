#include "raster/BilinearRasterScaler.h"

#include "raster/Quad.h"
#include "raster/Raster.h"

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
    return scaleQuad(source, boundsCorners(sourceRect), destination, boundsCorners(destinationRect));
}
