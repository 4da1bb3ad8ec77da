#pragma once

#include <cstdint>
#include <string>

// The pixel-type codes of rasters and the queries on them. Codes travel as
// plain 32-bit integers, so every function accepts any value and answers
// values it does not know with 0, false, "Unknown" or INVALID_. Nothing here
// keeps state; every function may be called from any thread.
namespace Pix
{

enum Type : int32_t
{
    // Group codes: requests resolved by convertType(), never a raster's type.
    ANY_ = 0,
    ANY8_ = 16,
    ANY16_ = 32,
    ANYF_ = 48,
    ANY10_ = 64,
    ANYRGB_ = 1024,
    ANYRGBA_ = 1040,

    // The eleven pixel structures.
    RGB8_ = 1,
    RGBA8_ = 2,
    A8_ = 3,
    RGB16_ = 17,
    RGBA16_ = 18,
    A16_ = 19,
    RGBF_ = 33,
    RGBAF_ = 34,
    AF_ = 35,
    RGB10_ = 49,
    RGBA10_ = 50,

    // No type: what parsing and typeFromChannels() give when nothing fits.
    INVALID_ = 65535
};

// True for the eleven codes of pixel structures.
bool isPixelStructure(int32_t code);

// Bytes of one stored pixel (RGB8 takes 4, both 10-bit types 4); 0 for
// group codes and any other value.
int bytesPerPixel(int32_t code);
// 8, 10, 16 or 32; 0 for group codes and any other value.
int bitsPerChannel(int32_t code);
// 3 for RGB types and ANYRGB_, 4 for RGBA types and ANYRGBA_, 1 for the
// alpha types, 0 otherwise.
int numChannels(int32_t code);
// True for the RGBA and alpha-only types; false for groups (ANYRGBA_ too).
bool hasAlpha(int32_t code);

// Short name ("RGBA16", "ANY8"), stored in settings and clip templates.
const char* typeName(int32_t code);
// Long name ("16-bit RGBA Pixel") shown to users.
const char* typeDescription(int32_t code);
// The code whose short name equals the text exactly (case-sensitive, whole
// text); INVALID_ when none does.
int32_t typeFromName(const std::string& name);

// The type for a channel count (1, 3 or 4) and a depth: bits <= 8 give the
// 8-bit type, <= 10 the 10-bit type (one channel: A16_, there is no 10-bit
// alpha), <= 16 the 16-bit type, <= 32 the float type; INVALID_ above 32 or
// for another channel count.
int32_t typeFromChannels(int channels, int bits);

// Resolves a request: target ANY_ gives the source type unchanged; a target
// that is no group is returned unchanged; a group target keeps what the group
// leaves open of the source (its layout or its depth). A group target with a
// source that is no pixel structure is a failed assertion and gives the
// group back.
int32_t convertType(int32_t type, int32_t target);

// The stored value of an alpha-only pixel set from three colour codes of
// its own depth: the mean of the normalised codes in single precision,
// quantised back with rounding.
uint8_t averageOfThree(uint8_t r, uint8_t g, uint8_t b);
uint16_t averageOfThree(uint16_t r, uint16_t g, uint16_t b);

} // namespace Pix
