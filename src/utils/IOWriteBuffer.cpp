#include "utils/IOWriteBuffer.h"

#include "utils/KvAssert.h"
#include "utils/UniqueId.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

static_assert(std::endian::native == std::endian::little,
              "data files hold the little-endian memory image of their values");

namespace {
std::atomic<int> defaultWriteMode{0};

// A value's bytes as they lie in memory, which on this platform is the
// little-endian form the files hold.
template <class T>
void putValue(IOWriteBuffer& buffer, T value, int index)
{
    buffer.putBytes(&value, sizeof(T), index);
}

// Offset of component k of a put at `index` (or -1 when appending); an
// offset past the 32-bit range comes back invalid and the put refuses it.
int componentIndex(int index, int k, int width)
{
    if (index < 0)
        return index;
    const long long offset = (long long)index + (long long)k * width;
    return offset > std::numeric_limits<int>::max() ? -2 : int(offset);
}
} // namespace

void IOWriteBuffer::setDefaultMode(int mode)
{
    defaultWriteMode.store(mode);
}

int IOWriteBuffer::defaultMode()
{
    return defaultWriteMode.load();
}

IOWriteBuffer::IOWriteBuffer(FILE* file, unsigned msz)
    : file_(file), mode_(defaultWriteMode.load())
{
    KV_ASSERT(file);
    KV_ASSERT(msz!=0);
    if (msz > 0) {
        data_ = new (std::nothrow) unsigned char[msz]();
        if (data_)
            capacity_ = msz;
        else
            failed_ = true;
    }
}

IOWriteBuffer::~IOWriteBuffer()
{
    delete[] data_;
}

bool IOWriteBuffer::writeOut()
{
    if (size_ == 0)
        return true;
    if (!file_ || std::fwrite(data_, 1, size_, file_) != size_) {
        failed_ = true;
        return false;
    }
    return true;
}

bool IOWriteBuffer::grow(uint64_t needed)
{
    // One growth step is the rule; a single put larger than that grows by as
    // many steps as it takes so that it is stored whole.
    uint64_t newCapacity = uint64_t(capacity_) + growStep_;
    if (newCapacity <= needed)
        newCapacity = (needed / growStep_ + 1) * growStep_;
    if (newCapacity > std::numeric_limits<uint32_t>::max())
        return false;
    auto* bigger = new (std::nothrow) unsigned char[newCapacity]();
    if (!bigger)
        return false;
    if (data_)
        std::memcpy(bigger, data_, capacity_);
    delete[] data_;
    data_ = bigger;
    capacity_ = uint32_t(newCapacity);
    return true;
}

bool IOWriteBuffer::makeRoom(unsigned count, int index)
{
    const uint64_t start = index == -1 ? size_ : uint64_t(index);
    uint64_t needed = start + count;
    if (needed < capacity_)
        return true;
    if (streaming_) {
        if (!writeOut())
            return false;
        size_ = 0;
        needed = (index == -1 ? 0 : uint64_t(index)) + count;
        if (needed < capacity_)
            return true;
    }
    return grow(needed);
}

void IOWriteBuffer::put(const void* bytes, unsigned count, int index)
{
    if (count == 0)
        return;
    if (index < -1) {
        KV_ASSERT(index >= -1);
        return;
    }
    if (!makeRoom(count, index)) {
        failed_ = true;
        return;
    }
    unsigned char* dest = data_ + (index == -1 ? size_ : uint32_t(index));
    std::memcpy(dest, bytes, count);
    if (mode_ != 0) {
        // The substitution is a plain XOR with the mode's low byte, so the
        // reader undoes it with the same mode.
        const auto key = static_cast<unsigned char>(mode_ & 0xff);
        for (unsigned i = 0; i < count; ++i)
            dest[i] ^= key;
    }
    if (index == -1)
        size_ += count;
}

void IOWriteBuffer::putBytes(const void* bytes, unsigned count, int index)
{
    put(bytes, count, index);
}

void IOWriteBuffer::putChar(char value, int index)
{
    putValue(*this, value, index);
}

void IOWriteBuffer::putBool(bool value, int index)
{
    putValue(*this, static_cast<unsigned char>(value ? 1 : 0), index);
}

void IOWriteBuffer::putShort(int16_t value, int index)
{
    putValue(*this, value, index);
}

void IOWriteBuffer::putInt(int32_t value, int index)
{
    putValue(*this, value, index);
}

void IOWriteBuffer::putFloat(float value, int index)
{
    putValue(*this, value, index);
}

void IOWriteBuffer::putDouble(double value, int index)
{
    putValue(*this, value, index);
}

void IOWriteBuffer::putString(const std::string& value, int index)
{
    // A string's length depends on its text, so it cannot fill a reserved
    // place: strings are only appended.
    if (index != -1) {
        KV_ASSERT(index == -1);
        return;
    }
    const int32_t length = int32_t(std::min<size_t>(value.size(), 255));
    putInt(length);
    putBytes(value.data(), unsigned(length));
}

void IOWriteBuffer::putUniqueId(const UniqueId& id, int index)
{
    putString(id.toString(), index);
}

void IOWriteBuffer::putPoint2(double x, double y, int index)
{
    putFloat(float(x), componentIndex(index, 0, 4));
    putFloat(float(y), componentIndex(index, 1, 4));
}

void IOWriteBuffer::putPoint2f(float x, float y, int index)
{
    putFloat(x, componentIndex(index, 0, 4));
    putFloat(y, componentIndex(index, 1, 4));
}

void IOWriteBuffer::putPoint3f(float x, float y, float z, int index)
{
    putFloat(x, componentIndex(index, 0, 4));
    putFloat(y, componentIndex(index, 1, 4));
    putFloat(z, componentIndex(index, 2, 4));
}

void IOWriteBuffer::putPoint3(double x, double y, double z, int index)
{
    putDouble(x, componentIndex(index, 0, 8));
    putDouble(y, componentIndex(index, 1, 8));
    putDouble(z, componentIndex(index, 2, 8));
}

void IOWriteBuffer::putQuaternion(double x, double y, double z, double w, int index)
{
    putDouble(x, componentIndex(index, 0, 8));
    putDouble(y, componentIndex(index, 1, 8));
    putDouble(z, componentIndex(index, 2, 8));
    putDouble(w, componentIndex(index, 3, 8));
}

void IOWriteBuffer::putMatrix3(const double* m, int index)
{
    for (int k = 0; k < 9; ++k)
        putDouble(m[k], componentIndex(index, k, 8));
}

void IOWriteBuffer::putMatrix4(const double* m, int index)
{
    for (int k = 0; k < 16; ++k)
        putDouble(m[k], componentIndex(index, k, 8));
}

bool IOWriteBuffer::flush()
{
    writeOut();
    return !failed_;
}
