#pragma once

#include "geometry/types/IntRectangle.h"

#include <string>

class Raster;
struct Quad;

// Fills a rectangle of one raster with a rectangle of another, resampled to
// the destination's size. Callers hold every kind through this interface and
// delete it through it; kinds are built directly, by scaler code (create) or
// from the named list (scalerTypeTable).
class RasterScaler
{
public:
    // Persistent key text of the kind (written into export settings).
    virtual std::string getName() const = 0;
    // Constant type text of the class ("Simple", "Filter", ...).
    virtual std::string getType() const = 0;
    virtual ~RasterScaler();
    // A new scaler of the same kind; the caller owns it.
    virtual RasterScaler* clone() const = 0;
    // Name shown in menus.
    virtual std::string getDisplayName() const = 0;

    // Carries the source quadrilateral onto the destination one, corner i
    // onto corner i. False, touching nothing, when the kind only scales
    // axis-aligned rectangles: the caller then falls back to scale().
    virtual bool scaleQuad(const Raster& source, const Quad& sourceCorners, Raster& destination,
                           const Quad& destinationCorners);

    // Fills destinationRect of destination with sourceRect of source,
    // resampled. Rectangles are inclusive, in their raster's window
    // coordinates.
    virtual bool scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                       const IntRectangle& destinationRect) = 0;

    // The scaler of a code 0..9 (any other value gives nearest neighbour);
    // the caller owns it.
    static RasterScaler* create(int code);
    // Key text of a code 0..9 ("" for any other code).
    static std::string nameFromCode(int code);
    // Code whose key text equals name exactly, 0 when none does.
    static int codeFromName(const std::string& name);

    static constexpr int NUM_CODES = 10;
};
