#pragma once

#include "colour/ColourLUT3D.h"

// A per-channel grade: film printer lights (25 is neutral, 25/2048 per
// light), then slope, offset and power for each of red, green and blue.
class SimpleColourCorrector : public ColourLUT3D
{
public:
    SimpleColourCorrector();
    SimpleColourCorrector(const SimpleColourCorrector& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    SimpleColourCorrector& operator=(const SimpleColourCorrector& other);
    SimpleColourCorrector* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    bool hasEffect() const override;
    void reset() override;
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    // Each light is kept within 0..50.
    void setPrinterLights(int red, int green, int blue);
    void getPrinterLights(int& red, int& green, int& blue) const;
    // Channel 0, 1, 2 or -1 for all three; any other channel changes nothing.
    void setSlope(float value, int channel);
    void setOffset(float value, int channel);
    void setPower(float value, int channel);
    // A channel outside 0..2 reads red.
    float getSlope(int channel) const;
    float getOffset(int channel) const;
    float getPower(int channel) const;

private:
    void setValue(float (&values)[3], float value, int channel);

    int printerLights_[3] = {25, 25, 25};
    float slope_[3] = {1.0f, 1.0f, 1.0f};
    float offset_[3] = {0.0f, 0.0f, 0.0f};
    float power_[3] = {1.0f, 1.0f, 1.0f};
};
