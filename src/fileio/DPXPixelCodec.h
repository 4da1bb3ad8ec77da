#pragma once

#include <cstdint>

// The sample layout of one DPX image element: how many samples a row holds,
// how many bytes it takes and where each sample lies. Reading and writing
// use the same positions, so what one packs the other unpacks.
//
// 8-bit samples are bytes in file order whatever the byte order of the file,
// as every other DPX reader and writer takes them (reading the bytes of a
// little-endian word backwards would scramble such files). Other samples are
// taken from 32-bit words in the file's byte order: 10-bit three to a word at
// bits 31-22, 21-12, 11-2 (packing 1) or 29-20, 19-10, 9-0 (other non-zero
// packings), the order reversed in big-endian single-component elements;
// 12- and 16-bit one to a 16-bit unit.
class DPXPixelCodec
{
public:
    DPXPixelCodec(bool bigEndian, int bitSize, int packing, int components);

    // Whether bit size and packing form a layout this codec handles: 8 and
    // 16 with any packing, 10 and 12 with a non-zero packing.
    bool isValid() const;

    // Bytes of one row of width pixels (64-bit; 0 for an invalid layout).
    uint64_t rowBytes(uint64_t width) const;

    // Unpacks count samples starting at sample index first from a row of
    // rowBytes bytes. The row must hold them (callers size rows with
    // rowBytes()).
    void unpack(const uint8_t* row, uint64_t rowBytes, uint64_t first, uint64_t count, uint16_t* samples) const;
    // Packs count samples from sample index 0 into a zeroed row of rowBytes
    // bytes; values above the bit size are masked.
    void pack(const uint16_t* samples, uint64_t count, uint8_t* row, uint64_t rowBytes) const;

    bool bigEndian() const { return bigEndian_; }
    int bitSize() const { return bitSize_; }
    int packing() const { return packing_; }
    int components() const { return components_; }

private:
    // Byte offset of the 16-bit unit that holds sample s (12- and 16-bit).
    uint64_t unitOffset(uint64_t s, uint64_t rowBytes) const;
    // Bit shift of sample position p (0..2) in a 10-bit word.
    int shift10(uint64_t s) const;

    bool bigEndian_;
    int bitSize_;
    int packing_;
    int components_;
    // Single-component big-endian elements store the samples of a word in
    // reverse order.
    bool reversed_;
};
