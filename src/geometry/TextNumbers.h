#pragma once

#include <string>

// Numbers in the XML texts of curves and parameters, written and read with
// the C formats those texts are defined by ("%g", "%d %d", "%lg %lg %d"...)
// in the C locale whatever locale the program runs in. Formats are always
// literals of this folder, never outside text.

// printf-style text of the values.
std::string cFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

// sscanf-style reading; the number of values converted (0 when none, also
// for an empty text).
int cScan(const std::string& text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// floor(x + 0.5) held to the int range; 0 for NaN.
int roundToInt(double x);
// x truncated toward zero, held to the int range; 0 for NaN.
int truncToInt(double x);
