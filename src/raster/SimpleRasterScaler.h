#pragma once

#include "raster/RasterScaler.h"

// Nearest-neighbour scaling through the raster's own copies: copyRect for
// rectangles, copyRotate without filtering for quadrilaterals.
class SimpleRasterScaler : public RasterScaler
{
public:
    static constexpr const char* TYPE = "Simple";

    std::string getName() const override { return "nearestNeighbour"; }
    std::string getType() const override { return TYPE; }
    RasterScaler* clone() const override { return new SimpleRasterScaler; }
    std::string getDisplayName() const override { return "Nearest Neighbour"; }

    // True. Copies nothing when either rectangle reaches outside its raster.
    bool scaleQuad(const Raster& source, const Quad& sourceCorners, Raster& destination,
                   const Quad& destinationCorners) override;
    // True, also when copyRect copied nothing because a rectangle lies
    // partly outside its raster's window.
    bool scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
               const IntRectangle& destinationRect) override;
};
