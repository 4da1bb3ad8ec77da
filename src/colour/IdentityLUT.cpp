#include "colour/IdentityLUT.h"

#include "colour/ColourLUTTypes.h"

IdentityLUT::IdentityLUT()
{
    setFlags(getFlags() | INTERNAL_);
    setHasEffectFlag(false);
}

IdentityLUT* IdentityLUT::clone() const
{
    return new IdentityLUT(*this);
}

IdentityLUT& IdentityLUT::operator=(const IdentityLUT& other)
{
    ColourLUT3D::operator=(other);
    return *this;
}

bool IdentityLUT::operator==(const ColourLUT& other) const
{
    if (this == &other)
        return true;
    return type() == other.type() && isEnabled() == other.isEnabled();
}

std::string IdentityLUT::type() const
{
    return ColourLUTTypes::IDENTITY;
}

std::string IdentityLUT::getDescription() const
{
    return "Identity Look-up Table";
}

void IdentityLUT::reset()
{
}

void IdentityLUT::lookup(float&, float&, float&) const
{
}
