#pragma once

// A grain preset for tests: named, stored as NAME.xml, with or without noise
// and the same regrain deviation on every channel.

#include "effects/GrainParams.h"
#include "utils/SequenceFileName.h"

#include <string>

inline GrainParams grainPreset(const std::string& name, bool noise, float value)
{
    GrainParams p;
    p.setName(name);
    p.setFileName(SequenceFileName(name + ".xml"));
    p.setNoise(noise);
    p.setRegrainStdDev({value, value, value, value});
    return p;
}
