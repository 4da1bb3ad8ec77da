#pragma once

#include <cstdint>
#include <vector>

// Counts float values into equal-width bins over [min, max): values below
// the range land in the first bin, values at or above it in the last.
class Histogram
{
public:
    Histogram(int numBins, float min, float max);
    virtual ~Histogram() = default;

    // Sets the range and the bin count and zeroes every count. A bin count
    // below 1 fails a check and leaves no bins; add then does nothing.
    void init(int numBins, float min, float max);
    // The bin a value falls in; NaN falls in bin 0.
    int binIndex(float x) const;
    void add(float x);
    // A bin outside the histogram fails a check and counts 0.
    uint32_t count(int bin) const;
    // Zeroes the counts; the bins and the range stay.
    void clear();

    int numBins() const { return int(bins_.size()); }
    uint32_t maxCount() const { return maxCount_; }
    int32_t total() const { return total_; }
    float min() const { return min_; }
    float max() const { return max_; }

private:
    uint32_t maxCount_ = 0;
    int32_t total_ = 0;
    std::vector<uint32_t> bins_;
    float min_ = 0.0f;
    float max_ = 0.0f;
    float scale_ = 0.0f;
};
