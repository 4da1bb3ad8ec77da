#include "raster/SimpleRasterScaler.h"

#include "raster/Quad.h"
#include "raster/Raster.h"

bool SimpleRasterScaler::scaleQuad(const Raster& source, const Quad& sourceCorners, Raster& destination,
                                   const Quad& destinationCorners)
{
    destination.copyRotate(source, sourceCorners, destinationCorners, false);
    return true;
}

bool SimpleRasterScaler::scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                               const IntRectangle& destinationRect)
{
    destination.copyRect(source, Extents(sourceRect.xmin, sourceRect.xmax, sourceRect.ymin, sourceRect.ymax),
                         Extents(destinationRect.xmin, destinationRect.xmax, destinationRect.ymin, destinationRect.ymax));
    return true;
}
