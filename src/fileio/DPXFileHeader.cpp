#include "fileio/DPXFileHeader.h"

#include "utils/KvAssert.h"

#include <cstring>

namespace
{

template <class T>
void swapField(T& field)
{
    static_assert(sizeof(T) == 2 || sizeof(T) == 4);
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &field, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        const uint8_t t = bytes[i];
        bytes[i] = bytes[sizeof(T) - 1 - i];
        bytes[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&field, bytes, sizeof(T));
}

template <class T>
void setUndefined(T& field)
{
    std::memset(&field, 0xFF, sizeof(T));
}

// Calls f on every numeric field of two or four bytes; the one-byte fields
// are handled by the callers that need them.
template <class F>
void forEachWideField(DPXFileHeader& h, F f)
{
    f(h.magic);
    f(h.imageOffset);
    f(h.fileSize);
    f(h.dittoKey);
    f(h.genericSize);
    f(h.industrySize);
    f(h.userSize);
    f(h.encryptionKey);
    f(h.orientation);
    f(h.numElements);
    f(h.pixelsPerLine);
    f(h.linesPerElement);
    for (DPXImageElement& e : h.element) {
        f(e.dataSign);
        f(e.refLowData);
        f(e.refLowQuantity);
        f(e.refHighData);
        f(e.refHighQuantity);
        f(e.packing);
        f(e.encoding);
        f(e.dataOffset);
        f(e.eolPadding);
        f(e.eoiPadding);
    }
    f(h.xOffset);
    f(h.yOffset);
    f(h.xCentre);
    f(h.yCentre);
    f(h.xOriginalSize);
    f(h.yOriginalSize);
    for (uint16_t& b : h.border)
        f(b);
    f(h.pixelAspect[0]);
    f(h.pixelAspect[1]);
    f(h.xScannedSize);
    f(h.yScannedSize);
    f(h.framePosition);
    f(h.sequenceLength);
    f(h.heldCount);
    f(h.filmFrameRate);
    f(h.shutterAngle);
    f(h.timecode);
    f(h.userBits);
    f(h.horizontalRate);
    f(h.verticalRate);
    f(h.tvFrameRate);
    f(h.timeOffset);
    f(h.gamma);
    f(h.blackLevel);
    f(h.blackGain);
    f(h.breakPoint);
    f(h.whiteLevel);
    f(h.integrationTimes);
}

} // namespace

void DPXFileHeader::clear()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    forEachWideField(*this, [](auto& field) { setUndefined(field); });
    for (DPXImageElement& e : element) {
        e.descriptor = UNDEFINED8;
        e.transfer = UNDEFINED8;
        e.colorimetric = UNDEFINED8;
        e.bitSize = UNDEFINED8;
    }
    interlace = UNDEFINED8;
    fieldNumber = UNDEFINED8;
    videoSignal = UNDEFINED8;
    tvPadding = UNDEFINED8;
    magic = MAGIC;
    pixelsPerLine = 65535;
    linesPerElement = 65535;
}

bool DPXFileHeader::reorder(uint32_t wanted)
{
    if (this->magic == wanted)
        return true;
    forEachWideField(*this, [](auto& field) { swapField(field); });
    // Named so that the report reads as the format's other checks do.
    const struct
    {
        uint32_t magic_;
    } fileHeader_{this->magic};
    const uint32_t magic = wanted;
    KV_ASSERT(fileHeader_.magic_ == magic);
    return fileHeader_.magic_ == magic;
}

bool DPXFileHeader::isMagic(const uint8_t* bytes)
{
    return std::memcmp(bytes, "SDPX", 4) == 0 || std::memcmp(bytes, "XPDS", 4) == 0;
}

bool DPXFileHeader::isBigEndianMagic(const uint8_t* bytes)
{
    return std::memcmp(bytes, "SDPX", 4) == 0;
}

uint32_t DPXFileHeader::magicFor(bool bigEndian)
{
    uint32_t value;
    std::memcpy(&value, bigEndian ? "SDPX" : "XPDS", 4);
    return value;
}

bool DPXFileHeader::isBigEndian() const
{
    uint8_t bytes[4];
    std::memcpy(bytes, &magic, 4);
    return isBigEndianMagic(bytes);
}
