#pragma once

#include "raster/DisplayConverter.h"

// What the display conversion asks of a viewer's colour table. The colour
// library's LUT classes implement it; the raster library sits below them and
// knows no LUT kind.
class DisplayLUT
{
public:
    virtual bool isEnabled() const = 0;
    virtual bool hasEffect() const = 0;
    // Builds the tables and keeps them resident until unlockTables.
    virtual void lockTables() = 0;
    virtual void unlockTables() = 0;
    // Points tables at the LUT's locked tables; leaves kind NONE_ when the
    // LUT has no table the converter reads.
    virtual void displayTables(DisplayConverter::Tables& tables) = 0;

protected:
    ~DisplayLUT() = default;
};
