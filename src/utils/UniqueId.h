#pragma once

#include <cstdint>
#include <string>

#include <QMetaType>

// A 128-bit universally unique identifier in the Windows UUID layout
// (32-bit, 16-bit and 16-bit numeric fields, then eight bytes). A plain
// 16-byte value: it names persistent objects in files, in the database and
// in signals, and orders the maps keyed by identifier.
class UniqueId
{
public:
    // The nil identifier (all bits zero).
    UniqueId() = default;

    // A new random identifier.
    static UniqueId createRandom();

    // Takes 16 bytes in memory order (the numeric fields in the processor's
    // byte order) and returns 16, the number of bytes taken.
    int setFromBytes(const unsigned char* bytes);
    // Writes the 16 bytes in the same order.
    void getBytes(unsigned char* bytes) const;

    bool operator==(const UniqueId& other) const;
    bool operator!=(const UniqueId& other) const { return !(*this == other); }
    // First field, second, third (each as an unsigned number), then the eight
    // bytes one after another as unsigned bytes.
    bool operator<(const UniqueId& other) const;

    bool isNil() const;

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, no braces.
    std::string toString() const;
    // 0 when the text is the 36-character form (digits of either case) and
    // the identifier now holds it; -1 otherwise, leaving it unchanged.
    int setFromString(const std::string& text);
    static bool isUuidString(const std::string& text);

    uint32_t data1() const { return data1_; }
    uint16_t data2() const { return data2_; }
    uint16_t data3() const { return data3_; }
    const unsigned char* data4() const { return data4_; }

private:
    uint32_t data1_ = 0;
    uint16_t data2_ = 0;
    uint16_t data3_ = 0;
    unsigned char data4_[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

static_assert(sizeof(UniqueId) == 16, "UniqueId must stay a 16-byte value");

Q_DECLARE_METATYPE(UniqueId)
