#pragma once

#include <cstdint>

class RasterClip;

// A summary of a raster clip's format: attribute bits, pixel type, image size
// and its size ratios to the master clip. Proxy clips keep their proxies in
// order by it and find a proxy that fits; slug and transition clips find a
// matching source. -1 (attributes, width, height) and ratios of 0 or less
// mean "any" and match everything.
class ClipDescription
{
public:
    // Bits of the match mask: which fields take part. The pixel type never
    // does; 0x02 is kept free so that callers' masks stay as they are.
    enum MatchBits : int
    {
        ATTRIBUTES_ = 0x01,
        WIDTH_ = 0x04,
        HEIGHT_ = 0x08,
        X_RATIO_ = 0x10,
        Y_RATIO_ = 0x20,
        ALL_ = 0x3F
    };

    // Note the order: the pixel type comes after the size.
    ClipDescription(int32_t attributes, int32_t width, int32_t height, int32_t pixelType, float xRatio,
                    float yRatio);
    // The clip's attribute bits, pixel type, the size of the template it
    // answers with (-1 by -1 without one) and its ratios to its master.
    explicit ClipDescription(const RasterClip& clip);
    ClipDescription(const ClipDescription& other) = default;
    ClipDescription& operator=(const ClipDescription& other) = default;

    // False as soon as one field the mask selects differs.
    bool matches(const ClipDescription& other, int mask) const;
    bool sameSize(const ClipDescription& other) const;
    // Not the same size, and at least as wide and as high.
    bool isLargerThan(const ClipDescription& other) const;
    // More bits per channel (unknown pixel types count 0).
    bool isDeeperThan(const ClipDescription& other) const;

    int32_t attributes;
    int32_t pixelType;
    int32_t width;
    int32_t height;
    float xRatio;
    float yRatio;
};
