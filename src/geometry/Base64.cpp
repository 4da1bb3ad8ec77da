#include "geometry/Base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return unsigned(c - 'A');
    if (c >= 'a' && c <= 'z')
        return unsigned(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return unsigned(c - '0') + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return 0;
}

} // namespace

unsigned base64Encode(const unsigned char* bytes, char* text, unsigned n)
{
    unsigned out = 0;
    for (unsigned i = 0; i < n; i += 3) {
        const unsigned present = n - i >= 3 ? 3 : n - i;
        const unsigned b0 = bytes[i];
        const unsigned b1 = present > 1 ? bytes[i + 1] : 0;
        const unsigned b2 = present > 2 ? bytes[i + 2] : 0;
        text[out++] = kAlphabet[b0 >> 2];
        text[out++] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        text[out++] = present > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        text[out++] = present > 2 ? kAlphabet[b2 & 63] : '=';
    }
    return out;
}

unsigned base64Decode(const char* text, unsigned char* bytes, unsigned n)
{
    unsigned out = 0;
    for (unsigned i = 0; i + 4 <= n; i += 4) {
        const unsigned a = value(text[i]), b = value(text[i + 1]), c = value(text[i + 2]), d = value(text[i + 3]);
        bytes[out++] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (text[i + 2] != '=')
            bytes[out++] = static_cast<unsigned char>((b << 4) | (c >> 2));
        if (text[i + 3] != '=')
            bytes[out++] = static_cast<unsigned char>((c << 6) | d);
    }
    return out;
}
