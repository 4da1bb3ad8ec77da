#pragma once

#include "raster/RasterScaler.h"

// Bilinear scaling through the raster's filtered copyRotate. Rectangles are
// mapped by their inclusive pixel bounds, so the corner pixels (xmin, ymin)
// and (xmax, ymax) of the source land exactly on those of the destination.
class BilinearRasterScaler : public RasterScaler
{
public:
    static constexpr const char* TYPE = "Bilinear";

    std::string getName() const override { return "bilinear"; }
    std::string getType() const override { return TYPE; }
    RasterScaler* clone() const override { return new BilinearRasterScaler; }
    std::string getDisplayName() const override { return "Bilinear"; }

    bool scaleQuad(const Raster& source, const Quad& sourceCorners, Raster& destination,
                   const Quad& destinationCorners) override;
    // The result of scaleQuad with the corners of both rectangles.
    bool scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
               const IntRectangle& destinationRect) override;
};
