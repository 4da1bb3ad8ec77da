#include "utils/DES.h"

#include <array>
#include <cstring>

namespace {

// Bit positions in the FIPS 46 tables count from 1 at the most significant bit.

constexpr int initialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

constexpr int permutationP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

constexpr int permutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

constexpr int permutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// Left rotations of C and D before round 1..16, counted from the start.
constexpr int cumulativeShifts[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

constexpr uint8_t sBoxes[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

constexpr bool sBoxRowsArePermutations()
{
    for (const auto& box : sBoxes)
        for (const auto& row : box) {
            unsigned seen = 0;
            for (uint8_t v : row)
                seen |= 1u << v;
            if (seen != 0xFFFF)
                return false;
        }
    return true;
}
static_assert(sBoxRowsArePermutations());

// Output bit i of `outBits` bits is input bit table[i] of `inBits` bits.
constexpr uint64_t permute(uint64_t in, int inBits, const int* table, int outBits)
{
    uint64_t out = 0;
    for (int i = 0; i < outBits; ++i)
        out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

constexpr std::array<int, 64> finalPermutation = [] {
    std::array<int, 64> inverse{};
    for (int i = 0; i < 64; ++i)
        inverse[initialPermutation[i] - 1] = i + 1;
    return inverse;
}();

constexpr uint32_t rotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

constexpr uint32_t rotateRight(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// For each S-box, the 64 possible 6-bit inputs mapped straight to P of the
// S-box's output in its nibble, rotated left by one bit to match the rotated
// halves the rounds work on. The input index is the raw 6-bit group, its first
// bit the most significant.
using SPTables = std::array<std::array<uint32_t, 64>, 8>;

constexpr SPTables spTables = [] {
    SPTables tables{};
    for (int box = 0; box < 8; ++box)
        for (int v = 0; v < 64; ++v) {
            const int row = ((v >> 4) & 2) | (v & 1);
            const int column = (v >> 1) & 15;
            const uint64_t nibble = uint64_t(sBoxes[box][row][column]) << (28 - 4 * box);
            const uint32_t p = static_cast<uint32_t>(permute(nibble, 32, permutationP, 32));
            tables[box][v] = rotateLeft(p, 1);
        }
    return tables;
}();

uint64_t readBlock(const unsigned char* b)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return v;
}

void writeBlock(unsigned char* b, uint64_t v)
{
    for (int i = 7; i >= 0; --i) {
        b[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

uint64_t transformBlock(const uint32_t* keys, uint64_t block)
{
    block = permute(block, 64, initialPermutation, 64);
    uint32_t left = rotateLeft(static_cast<uint32_t>(block >> 32), 1);
    uint32_t right = rotateLeft(static_cast<uint32_t>(block), 1);

    for (int round = 0; round < 16; ++round) {
        uint32_t work = rotateRight(right, 4) ^ keys[2 * round];
        uint32_t f = spTables[6][work & 63] | spTables[4][(work >> 8) & 63] |
                     spTables[2][(work >> 16) & 63] | spTables[0][(work >> 24) & 63];
        work = right ^ keys[2 * round + 1];
        f |= spTables[7][work & 63] | spTables[5][(work >> 8) & 63] |
             spTables[3][(work >> 16) & 63] | spTables[1][(work >> 24) & 63];
        const uint32_t next = left ^ f;
        left = right;
        right = next;
    }

    // The output block is R16 L16: the swap of the last round is undone.
    const uint64_t preOutput = (uint64_t(rotateRight(right, 1)) << 32) | rotateRight(left, 1);
    return permute(preOutput, 64, finalPermutation.data(), 64);
}

void transformBlocks(const uint32_t* keys, unsigned char* data, int blockCount)
{
    for (int i = 0; i < blockCount; ++i, data += 8)
        writeBlock(data, transformBlock(keys, readBlock(data)));
}

} // namespace

DESContext* desInit(DESContext* ctx)
{
    desClear(ctx);
    return ctx;
}

void desClear(DESContext* ctx)
{
    // volatile, so that wiping a key that is not read again is not optimised away.
    volatile unsigned char* bytes = reinterpret_cast<volatile unsigned char*>(ctx);
    for (size_t i = 0; i < sizeof(DESContext); ++i)
        bytes[i] = 0;
}

void desSetKey(DESContext* ctx, const unsigned char key[8])
{
    const uint64_t selected = permute(readBlock(key), 64, permutedChoice1, 56);
    const uint32_t c = static_cast<uint32_t>(selected >> 28) & 0x0FFFFFFF;
    const uint32_t d = static_cast<uint32_t>(selected) & 0x0FFFFFFF;
    auto rotate28 = [](uint32_t x, int n) { return ((x << n) | (x >> (28 - n))) & 0x0FFFFFFF; };

    for (int round = 0; round < 16; ++round) {
        const int shift = cumulativeShifts[round] % 28;
        const uint64_t cd = (uint64_t(rotate28(c, shift)) << 28) | rotate28(d, shift);
        const uint64_t roundKey = permute(cd, 56, permutedChoice2, 48);
        uint32_t group[8];
        for (int g = 0; g < 8; ++g)
            group[g] = static_cast<uint32_t>(roundKey >> (42 - 6 * g)) & 63;
        const uint32_t first = (group[0] << 24) | (group[2] << 16) | (group[4] << 8) | group[6];
        const uint32_t second = (group[1] << 24) | (group[3] << 16) | (group[5] << 8) | group[7];

        ctx->encryptKeys[2 * round] = first;
        ctx->encryptKeys[2 * round + 1] = second;
        ctx->decryptKeys[2 * (15 - round)] = first;
        ctx->decryptKeys[2 * (15 - round) + 1] = second;
    }
}

int desEncrypt(DESContext* ctx, unsigned char* data, int blockCount)
{
    transformBlocks(ctx->encryptKeys, data, blockCount);
    return blockCount;
}

void desDecrypt(DESContext* ctx, unsigned char* data, int blockCount)
{
    transformBlocks(ctx->decryptKeys, data, blockCount);
}
