#pragma once

#include "raster/RasterScaler.h"

// Enlarges while keeping edges steep. doubleRasterSize doubles a raster in
// both directions: linear interpolation, then, where a Sobel operator on
// luma finds edges in the source, twenty refinement steps that pull the
// 2 x 2 averages of the doubled picture back onto the source pixels while a
// bilateral total-variation term keeps its edges sharp. scale reaches any
// larger size by doubling as often as needed and resampling with the Lanczos
// filter; shrinking and growth by at most two pixels are the Lanczos filter
// alone.
//
// Every doubling prints "upscale in <n>ms" on standard output. Results
// depend on the machine's processor count (the refinement works in one band
// per processor), not on the number of threads that run it.
class IterativeRasterScaler : public RasterScaler
{
public:
    static constexpr const char* TYPE = "Iterative";

    std::string getName() const override { return "edgePreserving"; }
    std::string getType() const override { return TYPE; }
    RasterScaler* clone() const override { return new IterativeRasterScaler; }
    std::string getDisplayName() const override { return "Edge Preserving"; }

    // True. Any source rectangle is accepted; the doubling steps work on a
    // copy of it when it is not the whole window or the window does not
    // begin at (0, 0).
    bool scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
               const IntRectangle& destinationRect) override;

    // Doubles source into destination, whose window must be exactly twice
    // the size of source's (a failed assertion, nothing written, otherwise).
    // Every destination pixel is written with setRGB: RGBA destinations get
    // full alpha. Colours come out clamped to 0..1.
    static void doubleRasterSize(const Raster& source, Raster& destination);

    // A straight copy when the rectangles have one size and lie inside their
    // rasters, otherwise the Lanczos filter.
    static void resample(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
                         const IntRectangle& destinationRect);

    // Linear doubling of w x h pixels of three floats into 2w x 2h pixels;
    // the last column and row repeat their neighbours' values.
    static void interpolateDouble(const float* in, int w, int h, float* out, int w2, int h2);
};
