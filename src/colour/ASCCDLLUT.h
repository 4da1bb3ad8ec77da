#pragma once

#include "colour/ColourLUT3D.h"

// An ASC Color Decision List (v1.01): per-channel slope, offset and power,
// then one saturation with Rec. 709 luma. The LUT also keeps the equivalent
// lift, gamma and gain, applied about a low and a high pivot, and converts
// between the two sets on every change; isASC selects which transform
// lookup applies. Every output lies in 0..1.
class ASCCDLLUT : public ColourLUT3D
{
public:
    ASCCDLLUT();
    ASCCDLLUT(const ASCCDLLUT& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    ASCCDLLUT& operator=(const ASCCDLLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    ASCCDLLUT* clone() const override;
    // Lift, gamma and gain are not compared; the pivots only in the
    // lift/gamma/gain form.
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    // Non-finite components are taken as 0.
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    // Whether slope, offset, power or saturation differ from identity.
    virtual bool computeHasEffect() const;

    // Components are 0 red, 1 green, 2 blue; others are reported and the
    // call changes nothing (getters then answer red).
    void setSlope(int component, float value);
    void setOffset(int component, float value);
    void setPower(int component, float value);
    void setLift(int component, float value);
    void setGain(int component, float value);
    // Held to 1e-6 or more.
    void setGamma(int component, float value);
    void setSaturation(float value);
    // The pivots stay within 0..1 with the low one at least 0.001 below the
    // high one; values that are not numbers are ignored.
    void setHighPivot(float value);
    void setLowPivot(float value);
    void setASC(bool asc);

    float getSlope(int component) const;
    float getOffset(int component) const;
    float getPower(int component) const;
    float getLift(int component) const;
    float getGain(int component) const;
    float getGamma(int component) const;
    float getSaturation() const { return saturation_; }
    float getHighPivot() const { return highPivot_; }
    float getLowPivot() const { return lowPivot_; }
    bool isASC() const { return asc_; }

    // A new "ColorCorrection" element of the ASC CDL schema: the name as
    // "id", slope, offset and power under "SOPNode", saturation under
    // "SatNode". The caller owns it.
    XMLElement* getColorCorrectionXML() const;

private:
    bool checkComponent(int component, const char* function) const;
    void fromSOP(int c);
    void fromLGG(int c);
    void changed();
    float transformComponent(int c, float x) const;

    float slope_[3] = {1.0f, 1.0f, 1.0f};
    float offset_[3] = {0.0f, 0.0f, 0.0f};
    float power_[3] = {1.0f, 1.0f, 1.0f};
    float saturation_ = 1.0f;
    float lift_[3] = {0.0f, 0.0f, 0.0f};
    float gamma_[3] = {1.0f, 1.0f, 1.0f};
    float gain_[3] = {1.0f, 1.0f, 1.0f};
    float highPivot_ = 1.0f;
    float lowPivot_ = 0.0f;
    bool asc_ = false;
};
