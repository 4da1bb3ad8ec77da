#pragma once

#include <cstdint>

// Blowfish (Schneier, 1993) over whole 8-byte blocks in ECB mode, in place,
// without padding. The caller owns the context and supplies the key.
//
// Block layout: bytes 0-3 are the left half and bytes 4-7 the right half,
// both big-endian.

struct BlowfishContext
{
    uint32_t p[18];
    uint32_t s[4][256];
};

// Sets the P-array and the S-boxes to zero.
BlowfishContext* blowfishInit(BlowfishContext* ctx);

// Sets them to zero again; used to wipe the key after use.
void blowfishClear(BlowfishContext* ctx);

// The standard key set-up. Key bytes are used cyclically; bytes beyond the
// 72nd have no effect. An empty key leaves the tables at their initial
// values of pi.
void blowfishSetKey(BlowfishContext* ctx, const unsigned char* key, unsigned keyLength);

// Encipher or decipher blockCount 8-byte blocks in place; a count of 0 or
// less does nothing.
void blowfishEncrypt(BlowfishContext* ctx, unsigned char* data, int blockCount);
void blowfishDecrypt(BlowfishContext* ctx, unsigned char* data, int blockCount);

// One block given as its two halves, transformed in place.
void blowfishEncipher(const BlowfishContext* ctx, uint32_t* left, uint32_t* right);
void blowfishDecipher(const BlowfishContext* ctx, uint32_t* left, uint32_t* right);
