#pragma once

#include <cstdint>

class IOReadBuffer;
class IOWriteBuffer;
class XMLElement;

// The tracking settings of one track: which channels the search and the
// pyramid luminance use, illumination compensation, level-0 blur, when to
// take new reference windows, the acceptance threshold and its fallback,
// the prediction test, level mode and shape refinement. A plain record.
struct TrackingParams
{
    int32_t channels = 7;        // bit 1 red, 2 green, 4 blue
    bool illum = false;          // compensate per-channel illumination
    bool blur = true;            // smooth level 0 with the 3 x 3 binomial
    int32_t refMode = 0;         // 0 on request, 1 every frame, 2 also above refThreshold
    float refThreshold = 0.95f;
    int32_t failMode = 0;        // non-zero: retry around the prediction after a rejection
    float failThreshold = 0.7f;  // lowest accepted final score
    int32_t blend = 5;           // the editor's blend setting; the search ignores it
    bool consistency = false;    // reject matches far from the prediction
    int32_t mode = 0;            // 1: levels from the search size, ambiguity test
    int32_t deform = 0;          // bit 1 rotation, 2 scale, 4 shear

    void reset() { *this = TrackingParams(); }

    // Element "trackingParams"; the caller owns it.
    XMLElement* getXML() const;
    // Defaults first, then every known child; unknown children and values
    // that do not parse leave the defaults. Always true.
    bool setXML(const XMLElement& element);

    // The data-file form inside track records; version is that of the file
    // being read, and fields it predates get their defaults.
    void read(IOReadBuffer& buffer, int version);
    void write(IOWriteBuffer& buffer) const;

    bool operator==(const TrackingParams&) const = default;
};
