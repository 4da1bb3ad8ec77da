#pragma once

#include "colour/ColourLUT3D.h"
#include "utils/SequenceFileName.h"

#include <cstdint>
#include <vector>

// A colour cube from a Truelight cube text file: an optional per-channel
// input curve (its values are cube coordinates) and an optional cube
// sampled with tetrahedral interpolation. Only the file name is stored in
// the XML; reading the element loads the file again. Never exported.
class TruelightLUT : public ColourLUT3D
{
public:
    // Bounds on what a file may ask for, far beyond real cubes (65 points a
    // side, curves of a few thousand entries).
    static constexpr int MAX_WIDTH = 256;
    static constexpr int64_t MAX_CURVE_VALUES = int64_t(1) << 22;
    static constexpr int MAX_DIMS = 16;

    TruelightLUT();
    TruelightLUT(const TruelightLUT& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    TruelightLUT& operator=(const TruelightLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    TruelightLUT* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    bool isExportable() const override;
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    virtual bool load(const SequenceFileName& file);

    const SequenceFileName& fileName() const { return fileName_; }
    int iDims() const { return iDims_; }
    int oDims() const { return oDims_; }
    int lutLength() const { return lutLength_; }
    const int* width() const { return width_; }
    const std::vector<float>& inputLUT() const { return inputLUT_; }
    const std::vector<float>& cube() const { return cube_; }

private:
    bool readFile(const std::string& path);

    SequenceFileName fileName_;
    int iDims_ = 0;
    int lutLength_ = 0;
    int oDims_ = 0;
    int width_[3] = {0, 0, 0};
    std::vector<float> inputLUT_;
    std::vector<float> cube_;
};
