#pragma once

#include <cstdint>
#include <string>

// Whether a header's claim of a width x height picture can be true of its
// file: both sides at least 1, a window a raster can hold
// (Raster::validWindow), and no more pixels than maxPixelsPerByte for each
// byte of the file (no bound for 0). The ratio is the best the format's
// coding can reach on a flat picture, with room to spare, so that no real
// file is refused while a header of a few bytes cannot make its caller size
// gigabytes. Checked before anything is sized from the claim.
bool pictureClaimPlausible(int64_t width, int64_t height, uint64_t fileBytes, uint64_t maxPixelsPerByte);

// The same for the file at path (an operating-system path), whose size is
// taken from the file system when there is a bound; false when it has none.
bool pictureClaimPlausible(int64_t width, int64_t height, const std::string& path, uint64_t maxPixelsPerByte);
