#pragma once

#include "colour/ColourLUT1D.h"

// Cineon log code values to linear or display values, channel by channel,
// with an optional soft roll-off of the highlights above a knee; served
// through per-channel byte tables for 8-, 10- and 16-bit input.
class CineonLUT1D : public ColourLUT1D
{
public:
    static constexpr int NUM_COMPONENTS_ = 3;

    CineonLUT1D();
    CineonLUT1D(const CineonLUT1D& other) = default;

    using ColourLUT1D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    CineonLUT1D& operator=(const CineonLUT1D& other);
    CineonLUT1D* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    // Not clamped: outputs may lie outside 0..1.
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;
    void build8BitTables() override;
    void build10BitTables() override;
    void build16BitTables() override;

    // Channel 0, 1 or 2, or -1 for all three.
    void setParameters(double refWhite, double refBlack, double softClip, double displayGamma, double negativeGamma,
                       int channel);
    // x on the 0..1 scale of a 10-bit code value.
    double convert(double x, int component) const;

private:
    void build(int depth, double divisor);

    double refWhite_[3] = {};
    double refBlack_[3] = {};
    double softClip_[3] = {};
    double displayGamma_[3] = {};
    double negativeGamma_[3] = {};
    double softClipStart_[3] = {};
    double gain_[3] = {};
    double blackOffset_[3] = {};
    double softClipScale_[3] = {};
    double softClipBase_[3] = {};
};
