#pragma once

#include <cstdint>

// The part of a picture that a read takes: the file region whose
// bottom-left corner is (fileX, fileY) and whose size is that of the raster
// window x0..x1, y0..y1, clipped to the picture's columns and rows. Worked
// in 64 bits so that no origin or size can overflow.
struct FileRegion
{
    int64_t xmin = 0;
    int64_t xmax = -1;
    int64_t ymin = 0;
    int64_t ymax = -1;

    // The picture holds columns pictureX0..pictureX1 and rows
    // pictureY0..pictureY1 (an origin of 0 for most formats).
    static FileRegion clip(int x0, int x1, int y0, int y1, int fileX, int fileY, int64_t pictureX0,
                           int64_t pictureX1, int64_t pictureY0, int64_t pictureY1);

    // No pixel of the picture lies in the region.
    bool empty() const { return xmin > xmax || ymin > ymax; }
};
