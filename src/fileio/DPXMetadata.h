#pragma once

#include "fileio/MetadataMap.h"

#include <cstdint>
#include <string>

struct DPXFileHeader;

// The DPX header as metadata key texts: what getMetadata reads from a header
// and what writeRaster applies to one. Headers are in the machine's byte
// order. Numbers are printed and parsed independently of the locale.
class DPXMetadata
{
public:
    DPXMetadata() = delete;

    // The keys getMetadataKeys lists after the base class's, in that order.
    static const char* const* keys(int& count);
    // Every key of the table plus "fileHeader".
    static bool isKey(const std::string& key);

    // Fills the keys of the map that the header defines; raw holds the
    // header's 2048 bytes as they lie in the file (for "fileHeader"). Answers
    // the number of values set, as the table counts them.
    static int read(const DPXFileHeader& header, const uint8_t* raw, MetadataMap& metadata);

    // Applies every writable key, in key order. Values that do not parse
    // leave their field alone. "dpx+a" = "true" adds the alpha element and
    // sets alphaElement.
    static void apply(const MetadataMap& metadata, DPXFileHeader& header, bool& alphaElement);

    // Two elements: RGB colour data and a 1-bit alpha element ("InfraRed").
    static void addAlphaElement(DPXFileHeader& header);
    // Whether the header declares exactly that layout.
    static bool hasAlphaElement(const DPXFileHeader& header);

    // 4096 upper-case hexadecimal digits of 2048 bytes, and back: bytes are
    // stored from the start until the text or the 2048 bytes end.
    static std::string toHex(const uint8_t* bytes);
    static void fromHex(const std::string& text, uint8_t* bytes);
};
