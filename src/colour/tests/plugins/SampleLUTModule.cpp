// A LUT module for the plug-in tests: it registers an inverting 3D LUT kind
// with the program's manager. SAMPLE_MODULE_MINOR makes an incompatible one.

#include "colour/ColourLUT3D.h"
#include "colour/ColourLUTManager.h"

#ifndef SAMPLE_MODULE_MINOR
#define SAMPLE_MODULE_MINOR 0
#endif

namespace {

class SampleModuleLUT : public ColourLUT3D
{
public:
    SampleModuleLUT* clone() const override { return new SampleModuleLUT(*this); }
    bool operator==(const ColourLUT& other) const override
    {
        return type() == other.type() && other.isEnabled() == isEnabled();
    }
    std::string type() const override { return "Sample Module"; }
    std::string getDescription() const override { return "Sample Module Look-up Table"; }
    void reset() override {}
    void lookup(float& red, float& green, float& blue) const override
    {
        red = 1.0f - red;
        green = 1.0f - green;
        blue = 1.0f - blue;
    }
};

} // namespace

extern "C" {
__attribute__((visibility("default"))) int versionMajor = 1;
__attribute__((visibility("default"))) int versionMinor = SAMPLE_MODULE_MINOR;
__attribute__((visibility("default"))) int versionRelease = 3;

__attribute__((visibility("default"))) bool initialiseColourLUT()
{
    const SampleModuleLUT lut;
    return ColourLUTManager::instance()->registerType(lut);
}
}
