#pragma once

#include <cstddef>
#include <cstdint>

// One image element of a DPX header (72 bytes).
struct DPXImageElement
{
    uint32_t dataSign;
    uint32_t refLowData;
    float refLowQuantity;
    uint32_t refHighData;
    float refHighQuantity;
    uint8_t descriptor;
    uint8_t transfer;
    uint8_t colorimetric;
    uint8_t bitSize;
    uint16_t packing;
    uint16_t encoding;
    uint32_t dataOffset;
    uint32_t eolPadding;
    uint32_t eoiPadding;
    char description[32];
};

// The 2048-byte DPX header (SMPTE 268M) laid out exactly as in the file, so
// that it is read and written as one block; reorder() swaps the numeric
// fields between the file's byte order and the machine's.
struct DPXFileHeader
{
    static constexpr size_t SIZE = 2048;
    // The magic value in the machine's order.
    static constexpr uint32_t MAGIC = 0x53445058;
    // The magic as it reads in the machine's order from a header in the
    // other order.
    static constexpr uint32_t MAGIC_SWAPPED = 0x58504453;
    static constexpr uint32_t UNDEFINED32 = 0xFFFFFFFFu;
    static constexpr uint8_t UNDEFINED8 = 0xFF;

    // File information (0..767).
    uint32_t magic;
    uint32_t imageOffset;
    char version[8];
    uint32_t fileSize;
    uint32_t dittoKey;
    uint32_t genericSize;
    uint32_t industrySize;
    uint32_t userSize;
    char fileName[100];
    char creationTime[24];
    char creator[100];
    char project[200];
    char copyright[200];
    uint32_t encryptionKey;
    uint8_t reserved1[104];

    // Image information (768..1407).
    uint16_t orientation;
    uint16_t numElements;
    uint32_t pixelsPerLine;
    uint32_t linesPerElement;
    DPXImageElement element[8];
    uint8_t reserved2[52];

    // Orientation information (1408..1663).
    uint32_t xOffset;
    uint32_t yOffset;
    uint32_t xCentre;
    uint32_t yCentre;
    uint32_t xOriginalSize;
    uint32_t yOriginalSize;
    char sourceFileName[100];
    char sourceTime[24];
    char inputName[32];
    char inputSerial[32];
    uint16_t border[4];
    uint32_t pixelAspect[2];
    float xScannedSize;
    float yScannedSize;
    uint8_t reserved3[20];

    // Film information (1664..1919).
    char filmManufacturer[2];
    char filmType[2];
    char perfOffset[2];
    char prefix[6];
    char count[4];
    char format[32];
    uint32_t framePosition;
    uint32_t sequenceLength;
    uint32_t heldCount;
    float filmFrameRate;
    float shutterAngle;
    char frameId[32];
    char slate[100];
    uint8_t reserved4[56];

    // Television information (1920..2047).
    uint32_t timecode;
    uint32_t userBits;
    uint8_t interlace;
    uint8_t fieldNumber;
    uint8_t videoSignal;
    uint8_t tvPadding;
    float horizontalRate;
    float verticalRate;
    float tvFrameRate;
    float timeOffset;
    float gamma;
    float blackLevel;
    float blackGain;
    float breakPoint;
    float whiteLevel;
    float integrationTimes;
    uint8_t reserved5[76];

    // A fresh header: every numeric field undefined (all one bits), texts
    // and reserved areas zero, the magic set and the size 65535 x 65535.
    void clear();

    // Brings the header into the order whose magic reads as wanted in the
    // machine's order: nothing when it already does, else every numeric
    // field is byte-swapped. False (and a report) when the magic still
    // differs afterwards.
    bool reorder(uint32_t wanted);

    // Whether the raw first bytes are "SDPX" (big-endian) or "XPDS".
    static bool isMagic(const uint8_t* bytes);
    static bool isBigEndianMagic(const uint8_t* bytes);
    // The magic value that makes reorder() produce a file of that order.
    static uint32_t magicFor(bool bigEndian);
    // Whether this header, in memory as it is, would be a big-endian file.
    bool isBigEndian() const;
};

static_assert(sizeof(DPXImageElement) == 72);
static_assert(sizeof(DPXFileHeader) == DPXFileHeader::SIZE);
static_assert(offsetof(DPXFileHeader, orientation) == 768);
static_assert(offsetof(DPXFileHeader, element) == 780);
static_assert(offsetof(DPXFileHeader, xOffset) == 1408);
static_assert(offsetof(DPXFileHeader, border) == 1620);
static_assert(offsetof(DPXFileHeader, pixelAspect) == 1628);
static_assert(offsetof(DPXFileHeader, filmManufacturer) == 1664);
static_assert(offsetof(DPXFileHeader, framePosition) == 1712);
static_assert(offsetof(DPXFileHeader, timecode) == 1920);
static_assert(offsetof(DPXFileHeader, gamma) == 1948);
