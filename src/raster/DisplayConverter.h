#pragma once

#include "geometry/types/IntRectangle.h"
#include "utils/MultiThreader.h"

#include <cstdint>
#include <vector>

class DisplayLUT;
class Raster;

// Turns a raster of any pixel type into 8-bit display pixels (four bytes:
// red, green, blue and a byte written as 0) that a viewer can upload. Every
// destination pixel is mapped back to a source pixel through a pan and zoom,
// passed through the viewer's colour table when one is set, masked per
// channel, optionally shown as a single grey channel, and, for sources with
// alpha, tinted by alpha with an overlay colour. Destination pixels outside
// the mapped source get the fill colour. Rows are converted in parallel on
// the converter's own multi-threader.
//
// A plain record: the caller sets the public fields and calls convert(); the
// image view keeps one and reuses it for every frame. The record must not be
// changed while convert() runs.
class DisplayConverter
{
public:
    // A colour table as the converter reads it: per-channel byte tables
    // (red, green, blue) for 8-bit input (256 entries), 10-bit input (1025)
    // and 16-bit input (65536; float input is scaled onto it), or a
    // 16 x 16 x 16 cube of 4-byte entries, entry ((b * 16) + g) * 16 + r
    // holding in bytes 0..2 the output for the grid point (r, g, b) / 15. The
    // tables must be complete before convert() starts and stay unchanged
    // while it runs; they are only read. A per-channel set that is missing
    // (a null pointer) for the depth of the source, or a missing cube, means
    // no table for that source.
    struct Tables
    {
        enum Kind : int32_t
        {
            NONE_ = -1,
            ONE_D_ = 0,
            THREE_D_ = 1
        };
        int32_t kind = NONE_;
        const uint8_t* table8[3] = {nullptr, nullptr, nullptr};
        const uint8_t* table10[3] = {nullptr, nullptr, nullptr};
        const uint8_t* table16[3] = {nullptr, nullptr, nullptr};
        const uint8_t* cube8 = nullptr;
    };

    // Converts one destination row; see convert().
    using LineConverter = void (*)(const DisplayConverter& converter, int y, const uint8_t* sourceRow,
                                   uint8_t* destination);

    DisplayConverter();
    DisplayConverter(const DisplayConverter&) = delete;
    DisplayConverter& operator=(const DisplayConverter&) = delete;

    // Stores the masks and derives isolatedChannel_: the index of the one
    // channel whose mask is 255 while the other three are 0, else -1.
    void setChannelMasks(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    // Converts the whole destination: the part that the mapped source
    // covers (window_) from the source, the rest filled with fillColour_.
    // Does nothing when the source or destination is missing or has no
    // pixels, or when the destination is not a four-byte 8-bit raster (RGB8
    // or RGBA8).
    void convert();

    // Converts destination row y of window_; used by the worker threads
    // while convert() runs.
    void convertLine(int y) const;

    // --- Set by the caller ---
    const Raster* source_ = nullptr;
    Raster* destination_ = nullptr;
    // Destination pixels converted by the last convert(); the unset
    // rectangle when the mapped source missed the destination.
    IntRectangle window_;
    // Source position shown at destination column 0 and row 0.
    float xOffset_ = 0.0f;
    float yOffset_ = 0.0f;
    // Destination pixels per source pixel, and their reciprocals (the caller
    // keeps the steps the reciprocals of the scales).
    float xScale_ = 1.0f;
    float yScale_ = 1.0f;
    float xStep_ = 1.0f;
    float yStep_ = 1.0f;
    float fillColour_[3] = {0.0f, 0.0f, 0.0f};
    // Red, green and blue masks are ANDed into the results; a non-zero alpha
    // mask switches the alpha overlay of four-channel sources on (and weights
    // it for float sources). Set through setChannelMasks().
    uint8_t channelMask_[4] = {255, 255, 255, 255};
    // 0..3 shows that channel as grey, unmasked; -1 for none.
    int32_t isolatedChannel_ = -1;
    // Blended in by alpha when the alpha overlay is on; components 0..1.
    float overlayColour_[3] = {0.0f, 0.0f, 1.0f};
    // The viewer's colour table (not owned; a ColourLUT); null for none. A
    // table that is disabled or has no effect is treated as none. While it is
    // set, convert() derives tables_ from it.
    DisplayLUT* colourLUT_ = nullptr;
    // The raw tables the rows read; kind NONE_ for none. Callers without a
    // ColourLUT object (benchmarks, tests of the paths) may set them
    // directly while colourLUT_ is null.
    Tables tables_;

    // Chosen by convert() from the source's pixel type.
    LineConverter lineConverter_ = nullptr;
    // Runs the rows, interleaved, one worker per processor.
    MultiThreader threader_;

    // --- Prepared by convert() for the line converters ---
    struct Prepared
    {
        // Source column of every destination column of window_, as an
        // index from the source's x0, clamped into the source window.
        std::vector<int32_t> columns;
        // The columns follow each other one by one.
        bool contiguous = false;
        // The per-channel set for the source's depth (null when none).
        const uint8_t* table[3] = {nullptr, nullptr, nullptr};
        const uint8_t* cube = nullptr;
        // The overlay colour as bytes, and passed through the table.
        int32_t overlayByte[3] = {0, 0, 0};
        uint8_t overlayOut[3] = {0, 0, 0};
    };
    const Prepared& prepared() const { return prepared_; }

private:
    Prepared prepared_;
};
