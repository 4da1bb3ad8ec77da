#pragma once

#include <string>

class SequenceFileName;

// The operating-system path of an image file: its full name with the
// program's folder variables expanded, as the format libraries open it.
std::string osPath(const SequenceFileName& file);
