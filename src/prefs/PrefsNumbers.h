#pragma once

#include <cstdint>
#include <string>

// Numbers in the text of preference elements. The readers are strict: the
// whole text (blanks around it allowed) must be one number of the expected
// form that fits its type, otherwise they return false and leave the value
// alone, so that a damaged file keeps the setting it had rather than turning
// "-1" into 4294967295 or "12abc" into 12. Reading and writing never depend
// on the C library's locale.
namespace PrefsNumbers {

// Decimal digits with an optional '+', within 0 .. INT32_MAX (the "%u" form).
bool readUnsigned(const std::string& text, int32_t& value);
// Decimal with an optional sign (the "%d" form).
bool readInt(const std::string& text, int32_t& value);
// Decimal, "0x" hexadecimal or leading-0 octal, with an optional sign (the
// "%i" form).
bool readIntAnyBase(const std::string& text, int32_t& value);
// A finite number that fits a float (the "%g" form); no infinity or NaN.
bool readFloat(const std::string& text, float& value);
// Exactly `count` blank-separated "%d" numbers.
bool readInts(const std::string& text, int32_t* values, int count);
// The same with "%i" numbers.
bool readIntsAnyBase(const std::string& text, int32_t* values, int count);

// "%d" and "%g" (six significant digits, the float widened to double).
std::string formatInt(int64_t value);
std::string formatFloat(float value);

} // namespace PrefsNumbers
