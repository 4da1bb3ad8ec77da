#include "geometry/LensModelParams.h"

LensModelParams::~LensModelParams() = default;

MultiThreaderParam* LensModelParams::clone() const
{
    return new LensModelParams(*this);
}
