#pragma once

#include "colour/ColourLUT3D.h"

// Logarithmic Cineon code values (printing density, 0..1023) to display
// linear, per channel, with reference white and black, a soft shoulder
// below white, display gamma and film negative gamma. Sampled into the 3D
// tables like every other kind.
class CineonLUT : public ColourLUT3D
{
public:
    static constexpr int NUM_COMPONENTS_ = 3;

    CineonLUT();
    CineonLUT(const CineonLUT& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    CineonLUT& operator=(const CineonLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    CineonLUT* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    // Channel 0, 1 or 2, or -1 for all three. A negative soft clip is
    // stored as 0. Unchanged values leave the tables as they are.
    void setParameters(double refWhite, double refBlack, double softClip, double displayGamma, double negativeGamma,
                       int channel);
    // A channel outside 0..2 reads channel 0.
    void getParameters(double& refWhite, double& refBlack, double& softClip, double& displayGamma,
                       double& negativeGamma, int channel) const;
    // One component (0..1 of the code range) converted; not clamped.
    double convert(double value, int channel) const;

private:
    double refWhite_[3] = {};
    double refBlack_[3] = {};
    double softClip_[3] = {};
    double displayGamma_[3] = {};
    double negativeGamma_[3] = {};
    double breakpoint_[3] = {};
    double gain_[3] = {};
    double offset_[3] = {};
    double kneeGain_[3] = {};
    double kneeOffset_[3] = {};
};
