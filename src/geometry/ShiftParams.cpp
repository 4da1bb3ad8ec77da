#include "geometry/ShiftParams.h"

ShiftParams::~ShiftParams() = default;

MultiThreaderParam* ShiftParams::clone() const
{
    return new ShiftParams(*this);
}
