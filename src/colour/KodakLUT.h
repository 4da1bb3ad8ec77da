#pragma once

#include "colour/ColourLUT3D.h"
#include "utils/SequenceFileName.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A film-look table from a Kodak "3DMODEL-3DLUT" text file: one line of
// input code values defining a possibly uneven grid, then one output row
// per grid point (blue fastest), interpolated trilinearly. Files may arrive
// enciphered with DES; such a table is used normally but never exported.
//
// The DES key is an installation setting, never built into the program: 16
// hexadecimal digits in the file "kodakLutKey" of the system folder, used
// only when that file is readable by its owner alone. Without it enciphered
// files cannot be read.
class KodakLUT : public ColourLUT3D
{
public:
    KodakLUT();
    KodakLUT(const KodakLUT& other) = default;

    using ColourLUT3D::operator=;
    ColourLUT& operator=(const ColourLUT& other) override;
    KodakLUT& operator=(const KodakLUT& other);
    bool copyFrom(const ColourLUT& other) override;
    KodakLUT* clone() const override;
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    bool isExportable() const override;
    void lookup(float& red, float& green, float& blue) const override;
    XMLElement* getXML() const override;
    bool setXML(const XMLElement* element) override;

    virtual bool readFile(const SequenceFileName& path, bool encrypted);
    // Writes the table as plain text through a temporary file.
    virtual bool writeFile(const SequenceFileName& path);

    // The key file's path: "kodakLutKey" in the system folder.
    static std::string keyFilePath();
    // The 8-byte key from the key file; false when the file is missing,
    // malformed or readable by others than its owner.
    static bool loadKey(unsigned char key[8]);

    const SequenceFileName& fileName() const { return fileName_; }
    bool isEncrypted() const { return encrypted_; }
    const std::vector<uint16_t>& inputValues() const { return inputValues_; }
    const std::vector<std::array<uint16_t, 3>>& rows() const { return rows_; }
    uint16_t inputRange() const { return inputRange_; }
    uint16_t outputRange() const { return outputRange_; }

private:
    bool fail();

    SequenceFileName fileName_;
    bool encrypted_ = false;
    std::vector<uint16_t> inputValues_;
    std::vector<std::array<uint16_t, 3>> rows_;
    uint16_t inputRange_ = 0;
    uint16_t outputRange_ = 0;
};
