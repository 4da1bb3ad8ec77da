#pragma once

// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks, no
// terminating zero), as the colour tables store their numbers in XML text.

// Writes 4 * ceil(n / 3) characters to text and returns that count.
unsigned base64Encode(const unsigned char* bytes, char* text, unsigned n);
// Decodes the whole groups of four among the n characters into bytes (room
// for 3 * (n / 4)) and returns the number of bytes written; characters
// outside the alphabet count as 0.
unsigned base64Decode(const char* text, unsigned char* bytes, unsigned n);
