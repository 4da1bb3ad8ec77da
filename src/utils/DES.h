#pragma once

#include <cstdint>

// DES (FIPS 46) over whole 8-byte blocks in ECB mode, in place, without
// padding. The caller owns the context and supplies the key; nothing here
// holds or stores a key beyond the context.
//
// Block layout: bytes 0-3 are the left half and bytes 4-7 the right half,
// both big-endian (bit 1 of the block is the top bit of byte 0).

struct DESContext
{
    // Round keys 1..16, two words each. A 48-bit round key is eight 6-bit
    // groups, one in the low six bits of each byte: the first word holds
    // groups 1, 3, 5, 7 from its top byte down, the second groups 2, 4, 6, 8.
    uint32_t encryptKeys[32];
    // The same round keys in reverse order.
    uint32_t decryptKeys[32];
};

// Sets both schedules to zero.
DESContext* desInit(DESContext* ctx);

// Sets both schedules to zero; used to wipe the key after use.
void desClear(DESContext* ctx);

// Builds both schedules from an 8-byte key. Parity bits are ignored.
void desSetKey(DESContext* ctx, const unsigned char key[8]);

// Enciphers blockCount 8-byte blocks in place; returns blockCount. A count of
// 0 or less does nothing.
int desEncrypt(DESContext* ctx, unsigned char* data, int blockCount);

// Deciphers blockCount 8-byte blocks in place. A count of 0 or less does nothing.
void desDecrypt(DESContext* ctx, unsigned char* data, int blockCount);
