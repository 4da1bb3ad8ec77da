#pragma once

#include "colour/ColourLUT3D.h"
#include "utils/SequenceFileName.h"

#include <array>
#include <cstdint>
#include <vector>

// An N x N x N table read from the program's ".kvl" text LUT file (what
// ColourLUT3D::exportLUT writes), interpolated trilinearly. Entry index is
// blue + N * (green + N * red): blue varies fastest in the file and here.
class GenericLUT : public ColourLUT3D
{
public:
    // Larger grids are refused: 256 points per axis already make 16 million
    // entries, far beyond any real LUT file.
    static constexpr uint32_t MAX_SIZE = 256;

    GenericLUT();
    GenericLUT(const GenericLUT& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    GenericLUT& operator=(const GenericLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    GenericLUT* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    // The base element, then the file named by "filename"; false without it
    // or when the file does not read.
    bool setXML(const XMLElement* element) override;

    // Reads a ".kvl" file. On failure the LUT is empty, without a file name
    // and without effect.
    virtual bool readFile(const SequenceFileName& path);

    const SequenceFileName& fileName() const { return fileName_; }
    uint32_t size() const { return size_; }
    uint16_t maximum() const { return maximum_; }
    const std::vector<std::array<uint16_t, 3>>& entries() const { return entries_; }

private:
    bool fail();

    SequenceFileName fileName_;
    uint32_t size_ = 0;
    std::vector<std::array<uint16_t, 3>> entries_;
    uint16_t maximum_ = 0;
};
