#pragma once

#include <string>

// Numbers in the texts of the program's XML files, written and read the way
// the C formats that define those texts do, in the C locale whatever locale
// the program runs in (Qt hands the user's locale to the C library).

// "%g": six significant digits.
std::string formatG(double value);

// "%lg" reading: leading white space, an optional sign, the number; the rest
// is ignored. False, value unchanged, when the text starts with no number.
// Infinities and NaN are numbers here: callers whose values reach integer
// or size conversions refuse them themselves.
bool scanDouble(const std::string& text, double& value);
