#include "fileio/DPXPixelCodec.h"

#include "fileio/ByteOrder.h"

using ByteOrder::load16;
using ByteOrder::load32;
using ByteOrder::store16;
using ByteOrder::store32;

DPXPixelCodec::DPXPixelCodec(bool bigEndian, int bitSize, int packing, int components)
    : bigEndian_(bigEndian)
    , bitSize_(bitSize)
    , packing_(packing)
    , components_(components)
    , reversed_(bigEndian && components == 1)
{
}

bool DPXPixelCodec::isValid() const
{
    switch (bitSize_) {
    case 8:
    case 16:
        return true;
    case 10:
    case 12:
        return packing_ != 0;
    default:
        return false;
    }
}

uint64_t DPXPixelCodec::rowBytes(uint64_t width) const
{
    const uint64_t samples = width * uint64_t(components_ < 0 ? 0 : components_);
    switch (isValid() ? bitSize_ : 0) {
    case 8:
        return (samples + 3) / 4 * 4;
    case 10:
        return (samples + 2) / 3 * 4;
    case 12:
    case 16:
        return samples * 2;
    default:
        return 0;
    }
}

uint64_t DPXPixelCodec::unitOffset(uint64_t s, uint64_t rowBytes) const
{
    if (bitSize_ == 12 && reversed_) {
        // The lower unit of each word comes first; a final half word that
        // the row does not complete keeps the first position.
        const uint64_t word = s / 2 * 4;
        if (word + 4 > rowBytes)
            return word;
        return word + ((s & 1) ? 0 : 2);
    }
    return s * 2;
}

int DPXPixelCodec::shift10(uint64_t s) const
{
    int position = int(s % 3);
    if (reversed_)
        position = 2 - position;
    return (packing_ == 1 ? 22 : 20) - 10 * position;
}

void DPXPixelCodec::unpack(const uint8_t* row, uint64_t rowBytes, uint64_t first, uint64_t count,
                           uint16_t* samples) const
{
    switch (bitSize_) {
    case 8:
        for (uint64_t i = 0; i < count; ++i)
            samples[i] = row[first + i];
        break;
    case 10: {
        const int shifts[3] = {shift10(0), shift10(1), shift10(2)};
        uint64_t word = first / 3;
        int position = int(first % 3);
        for (uint64_t i = 0; i < count; ++word, position = 0) {
            const uint32_t w = load32(row + word * 4, bigEndian_);
            for (; position < 3 && i < count; ++position, ++i)
                samples[i] = uint16_t((w >> shifts[position]) & 0x3FF);
        }
        break;
    }
    case 12:
        for (uint64_t i = 0; i < count; ++i) {
            const uint16_t unit = load16(row + unitOffset(first + i, rowBytes), bigEndian_);
            samples[i] = packing_ == 1 ? uint16_t(unit >> 4) : uint16_t(unit & 0xFFF);
        }
        break;
    case 16:
        for (uint64_t i = 0; i < count; ++i)
            samples[i] = load16(row + (first + i) * 2, bigEndian_);
        break;
    default:
        break;
    }
}

void DPXPixelCodec::pack(const uint16_t* samples, uint64_t count, uint8_t* row, uint64_t rowBytes) const
{
    switch (bitSize_) {
    case 8:
        for (uint64_t s = 0; s < count; ++s)
            row[s] = uint8_t(samples[s]);
        break;
    case 10: {
        uint32_t w = 0;
        for (uint64_t s = 0; s < count; ++s) {
            w |= uint32_t(samples[s] & 0x3FF) << shift10(s);
            if (s % 3 == 2 || s + 1 == count) {
                store32(row + s / 3 * 4, w, bigEndian_);
                w = 0;
            }
        }
        break;
    }
    case 12:
        for (uint64_t s = 0; s < count; ++s) {
            const uint16_t v = samples[s] & 0xFFF;
            store16(row + unitOffset(s, rowBytes), packing_ == 1 ? uint16_t(v << 4) : v, bigEndian_);
        }
        break;
    case 16:
        for (uint64_t s = 0; s < count; ++s)
            store16(row + s * 2, samples[s], bigEndian_);
        break;
    default:
        break;
    }
}
