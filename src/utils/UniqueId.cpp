#include "utils/UniqueId.h"

#include <cstring>

#include <QUuid>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendHex(std::string& out, uint64_t value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xf];
}

// Reads `digits` hexadecimal digits; false on any other character.
bool readHex(const std::string& text, size_t pos, int digits, uint64_t& value)
{
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexValue(text[pos + static_cast<size_t>(i)]);
        if (digit < 0)
            return false;
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return true;
}

} // namespace

UniqueId UniqueId::createRandom()
{
    const QUuid uuid = QUuid::createUuid();
    UniqueId id;
    id.data1_ = uuid.data1;
    id.data2_ = uuid.data2;
    id.data3_ = uuid.data3;
    std::memcpy(id.data4_, uuid.data4, sizeof(id.data4_));
    return id;
}

int UniqueId::setFromBytes(const unsigned char* bytes)
{
    std::memcpy(&data1_, bytes, 4);
    std::memcpy(&data2_, bytes + 4, 2);
    std::memcpy(&data3_, bytes + 6, 2);
    std::memcpy(data4_, bytes + 8, 8);
    return 16;
}

void UniqueId::getBytes(unsigned char* bytes) const
{
    std::memcpy(bytes, &data1_, 4);
    std::memcpy(bytes + 4, &data2_, 2);
    std::memcpy(bytes + 6, &data3_, 2);
    std::memcpy(bytes + 8, data4_, 8);
}

bool UniqueId::operator==(const UniqueId& other) const
{
    return data1_ == other.data1_ && data2_ == other.data2_ && data3_ == other.data3_
        && std::memcmp(data4_, other.data4_, sizeof(data4_)) == 0;
}

bool UniqueId::operator<(const UniqueId& other) const
{
    if (data1_ != other.data1_)
        return data1_ < other.data1_;
    if (data2_ != other.data2_)
        return data2_ < other.data2_;
    if (data3_ != other.data3_)
        return data3_ < other.data3_;
    return std::memcmp(data4_, other.data4_, sizeof(data4_)) < 0;
}

bool UniqueId::isNil() const
{
    return *this == UniqueId();
}

std::string UniqueId::toString() const
{
    std::string text;
    text.reserve(36);
    appendHex(text, data1_, 8);
    text += '-';
    appendHex(text, data2_, 4);
    text += '-';
    appendHex(text, data3_, 4);
    text += '-';
    appendHex(text, data4_[0], 2);
    appendHex(text, data4_[1], 2);
    text += '-';
    for (int i = 2; i < 8; ++i)
        appendHex(text, data4_[i], 2);
    return text;
}

int UniqueId::setFromString(const std::string& text)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return -1;
    uint64_t first = 0, second = 0, third = 0, clock = 0, node = 0;
    if (!readHex(text, 0, 8, first) || !readHex(text, 9, 4, second) || !readHex(text, 14, 4, third)
        || !readHex(text, 19, 4, clock) || !readHex(text, 24, 12, node))
        return -1;
    data1_ = static_cast<uint32_t>(first);
    data2_ = static_cast<uint16_t>(second);
    data3_ = static_cast<uint16_t>(third);
    data4_[0] = static_cast<unsigned char>(clock >> 8);
    data4_[1] = static_cast<unsigned char>(clock);
    for (int i = 0; i < 6; ++i)
        data4_[2 + i] = static_cast<unsigned char>(node >> (40 - 8 * i));
    return 0;
}

bool UniqueId::isUuidString(const std::string& text)
{
    UniqueId probe;
    return probe.setFromString(text) == 0;
}
