#pragma once

// Reads a decimal integer from the start of a text the way scanf's "%d"
// does (leading white space, an optional sign, digits; anything after the
// digits is ignored), independently of the C library's locale. Values beyond
// the int range are clamped. Returns false, leaving value alone, when the
// text is null or holds no number.
bool scanInt(const char* text, int& value);
