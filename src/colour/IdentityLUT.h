#pragma once

#include "colour/ColourLUT3D.h"

// Changes nothing: stands wherever a LUT object is needed but no conversion
// is wanted (a project's default entry, for instance). Not offered by the
// type registry; owners construct it directly.
class IdentityLUT : public ColourLUT3D
{
public:
    IdentityLUT();
    IdentityLUT(const IdentityLUT& other) = default;

    IdentityLUT* clone() const override;
    using ColourLUT3D::operator=;
    IdentityLUT& operator=(const IdentityLUT& other);
    bool operator==(const ColourLUT& other) const override;
    std::string type() const override;
    std::string getDescription() const override;
    void reset() override;
    void lookup(float& red, float& green, float& blue) const override;
};
