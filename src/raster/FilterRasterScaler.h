#pragma once

#include "raster/RasterScaler.h"

#include <cstdint>
#include <vector>

// One source pixel of an output pixel: its index along the line (mirrored
// into the line where the filter reaches past an end) and its weight.
struct Contribution
{
    int32_t pixel = 0;
    double weight = 0.0;
};

// The source pixels of one output pixel from left to right (before
// mirroring), weights normalised to sum to 1.
struct ContributionList
{
    std::vector<Contribution> entries;
};

// Resizes with a separable reconstruction filter: every source row is
// filtered into an intermediate raster of destination width and source
// height, then every column of it into the destination rectangle. Both passes
// run on the MultiThreader and give the same pixels on any number of threads.
class FilterRasterScaler : public RasterScaler
{
public:
    enum Filter : int32_t
    {
        BOX = 0,
        TRIANGLE = 1,
        BELL = 2,
        B_SPLINE = 3,
        HERMITE = 4,
        LANCZOS = 5,
        MITCHELL = 6
    };
    static constexpr int NUM_FILTERS = 7;

    static constexpr const char* TYPE = "Filter";

    explicit FilterRasterScaler(int32_t filter);
    ~FilterRasterScaler() override;

    std::string getName() const override;      // "boxFilter" .. "mitchellFilter", "Unknown"
    std::string getType() const override;      // "Filter"
    RasterScaler* clone() const override;      // a plain FilterRasterScaler with the same filter
    std::string getDisplayName() const override;  // "Box Filter" .. "Mitchell Filter", "Unknown"

    // Always true. Destination pixels outside the destination raster's
    // window are skipped; source pixels outside the source raster's window
    // add nothing. Rasters without pixels, or rectangles that are empty or
    // too large to hold, leave the destination untouched.
    bool scale(const Raster& source, const IntRectangle& sourceRect, Raster& destination,
               const IntRectangle& destinationRect) override;

    int32_t getFilter() const { return filter_; }

    // Half-width of the kernel in source pixels at scale 1; 0 (and a failed
    // assertion) for an unknown filter.
    double filterSupport() const;
    // Kernel value at distance x; 0 outside the support or for an unknown
    // filter.
    double filterValue(double x) const;

    // sin(pi x) / (pi x), exactly 1 at 0.
    static double sinc(double x);

    // Weights of every one of numOutput output pixels for scale factor
    // scaleFactor (output size / source size) over numSource source pixels.
    // Output pixel i sits on source position i / scaleFactor; indices past
    // the left end mirror without repeating pixel 0 (-1 reads 1), those past
    // the right end mirror repeating the last pixel (m reads m - 1).
    std::vector<ContributionList> calculateContributions(int numOutput, double scaleFactor,
                                                         int numSource) const;

private:
    int32_t filter_;
};
