#pragma once

#include "colour/ColourLUT3D.h"

// A grade of a 3x3 colour matrix, a hue rotation about the grey axis, a
// luma-neutral tint, then contrast, brightness and gamma.
class MatrixLUT : public ColourLUT3D
{
public:
    MatrixLUT();
    MatrixLUT(const MatrixLUT& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    MatrixLUT& operator=(const MatrixLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    MatrixLUT* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    // Nothing is clamped: a negative base under the gamma gives NaN, which
    // the table builders store as 0.
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    // Whether any value but the tint hue differs from neutral.
    virtual bool computeHasEffect() const;

    void setContrast(float value);
    void setBrightness(float value);
    void setTintLevel(float value);
    // Only values above 0 are taken.
    void setGamma(float value);
    // Degrees, brought into (-180, 180].
    void setRotation(float degrees);
    void setTintHue(float degrees);
    // Row-major.
    void setMatrix(const float values[9]);

    float contrast() const { return contrast_; }
    float brightness() const { return brightness_; }
    float gamma() const { return gamma_; }
    float rotation() const { return rotation_; }
    float tintHue() const { return tintHue_; }
    float tintLevel() const { return tintLevel_; }
    const float* matrix() const { return matrix_; }

private:
    void changed();

    float contrast_ = 0.0f;
    float brightness_ = 0.0f;
    float gamma_ = 1.0f;
    float rotation_ = 0.0f;
    float matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float tintHue_ = 0.0f;
    float tintLevel_ = 0.0f;
};
