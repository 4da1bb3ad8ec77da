#pragma once

// What the image-format targets share: the cap on the pictures they read,
// the files their formats write read back as seeds, and the reads every
// format gets once its header query has answered a window.

#include "FuzzSupport.h"

#include "fileio/RasterFileIO.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/SequenceFileName.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>

namespace kvfuzz {

// Pictures of more pixels are not read, so that a damaged size shows up as
// a refusal rather than as a large allocation.
constexpr int64_t MAX_FUZZ_PIXELS = int64_t(1) << 16;

// The pixels of the inclusive window x0..x1, y0..y1.
inline int64_t windowPixels(int x0, int x1, int y0, int y1)
{
    return (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
}

// The bytes of a file; empty when it cannot be read.
inline std::string readAll(const std::string& path)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.append(chunk, n);
        std::fclose(f);
    }
    return bytes;
}

// Reads the file region at (fileX, fileY) into the window x0..x1, y0..y1 of
// a fresh raster of each type. A type the format reads always makes a
// raster; one that does not is a broken promise.
inline void readIntoEachType(RasterFileIO& format, const SequenceFileName& file, std::initializer_list<int> types,
                             int x0, int x1, int y0, int y1, int fileX, int fileY)
{
    for (int type : types) {
        std::unique_ptr<Raster> raster(createRaster("fuzz", type, x0, x1, y0, y1, true));
        if (!raster)
            fail("no raster for a readable type");
        format.readRaster(file, *raster, x0, x1, y0, y1, fileX, fileY);
    }
}

// Reads a picture whose last column and row are lastX and lastY, shifted
// by (fileX, fileY), into a raster of the type whose window starts left of
// the raster's origin and above its bottom row, so that clipping on every
// side is exercised.
inline void readShiftedPart(RasterFileIO& format, const SequenceFileName& file, int type, int lastX, int lastY,
                            int fileX, int fileY)
{
    std::unique_ptr<Raster> part(createRaster("fuzz", type, -2, lastX, 3, lastY + 3, true));
    format.readRaster(file, *part, -2, lastX - 1, 3, lastY + 2, fileX, fileY);
}

// Scaled reads of the whole picture into one small raster of the type, once
// for each aspect choice in turn.
inline void readScaled(RasterFileIO& format, const SequenceFileName& file, int type,
                       std::initializer_list<bool> keepAspects)
{
    std::unique_ptr<Raster> scaled(createRaster("fuzz", type, 5, 37, -4, 12, true));
    for (bool keepAspect : keepAspects)
        format.readScaledRaster(file, *scaled, keepAspect);
}

} // namespace kvfuzz
