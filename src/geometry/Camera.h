#pragma once

#include <string>

class XMLElement;

// The camera model. So far it holds only its film-back preset record.
class Camera
{
public:
    // A camera film-back preset, as offered by the camera settings of clip
    // inputs and camera solves and stored in the camera preset files.
    struct Preset
    {
        // "Unknown", frame aspect 1, a 18.672 mm film back, square pixels,
        // frame aspect not given as a fraction.
        Preset();
        Preset(const std::string& name, double frameAspect, double filmBackHeight, double pixelAspect,
               double frameAspectNumerator, double frameAspectDenominator);
        Preset(const Preset& other) = default;
        Preset& operator=(const Preset& other) = default;

        // Same name, byte for byte, and frame aspect, film-back height and
        // pixel aspect each within 1e-5; the fraction is not compared.
        bool operator==(const Preset& other) const;
        bool operator!=(const Preset& other) const { return !(*this == other); }

        // A new element "cameraPreset" with the children name, pixelAspect,
        // frameAspect ("16/9" when both fraction parts are positive, else the
        // ratio) and filmBackHeight; the caller owns it. This is the form of
        // a preset file.
        XMLElement* getXML() const;

        std::string name;
        double frameAspect;             // width over height; -1 when the preset leaves it open
        double filmBackHeight;          // millimetres
        double pixelAspect;
        double frameAspectNumerator;    // -1 each when the frame aspect was not a fraction
        double frameAspectDenominator;
    };
};
