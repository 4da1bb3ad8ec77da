#include "utils/IOReadBuffer.h"

#include "utils/KvAssert.h"
#include "utils/UniqueId.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include <sys/mman.h>
#include <sys/stat.h>

static_assert(std::endian::native == std::endian::little,
              "data files hold the little-endian memory image of their values");

namespace {
std::atomic<int> defaultReadMode{0};
constexpr int maxStringLength = 255;
} // namespace

void IOReadBuffer::setDefaultMode(int mode)
{
    defaultReadMode.store(mode);
}

int IOReadBuffer::defaultMode()
{
    return defaultReadMode.load();
}

IOReadBuffer::IOReadBuffer(FILE* file, int64_t size, int64_t offset)
    : mode_(defaultReadMode.load()), size_(std::max<int64_t>(size, 0)), offset_(offset), pos_(offset)
{
    hData_ = file ? fileno(file) : -1;
    struct stat info {};
    if (hData_ < 0 || fstat(hData_, &info) != 0) {
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, "hData_ != NULL");
        hData_ = -1;
        size_ = 0;
        failed_ = true;
        return;
    }
    // Touching a mapped page past the end of the file kills the process, so
    // the mapping never reaches beyond what the file really holds.
    size_ = std::min<int64_t>(size_, info.st_size);
    if (offset_ < 0 || offset_ > size_) {
        failed_ = true;
        pos_ = size_;
    }
    if (size_ == 0)
        return; // nothing to map; every read fails
    void* view = mmap(nullptr, size_t(size_), PROT_READ, MAP_PRIVATE, hData_, 0);
    if (view == MAP_FAILED) {
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, "data_ != NULL");
        size_ = 0;
        pos_ = 0;
        failed_ = true;
        return;
    }
    data_ = static_cast<const unsigned char*>(view);
}

IOReadBuffer::~IOReadBuffer()
{
    if (data_)
        munmap(const_cast<unsigned char*>(data_), size_t(size_));
}

void IOReadBuffer::fail()
{
    failed_ = true;
    pos_ = std::max(pos_, size_);
}

bool IOReadBuffer::take(void* out, uint64_t count)
{
    if (count > remaining() || !data_) {
        fail();
        return false;
    }
    auto* dest = static_cast<unsigned char*>(out);
    std::memcpy(dest, data_ + pos_, count);
    if (mode_ != 0) {
        const auto key = static_cast<unsigned char>(mode_ & 0xff);
        for (uint64_t i = 0; i < count; ++i)
            dest[i] ^= key;
    }
    pos_ += int64_t(count);
    return true;
}

bool IOReadBuffer::getBytes(void* bytes, uint64_t count)
{
    return count == 0 || take(bytes, count);
}

char IOReadBuffer::getChar()
{
    return getValue<char>();
}

bool IOReadBuffer::getBool()
{
    return getValue<unsigned char>() == 1;
}

int16_t IOReadBuffer::getShort()
{
    return getValue<int16_t>();
}

int32_t IOReadBuffer::getInt()
{
    return getValue<int32_t>();
}

float IOReadBuffer::getFloat()
{
    return getValue<float>();
}

double IOReadBuffer::getDouble()
{
    return getValue<double>();
}

std::string IOReadBuffer::getString()
{
    const int32_t len = getInt();
    if (len <= 0)
        return {};
    if (uint64_t(len) > remaining()) {
        fail();
        return {};
    }
    char str[maxStringLength + 1] = {};
    if (len > maxStringLength) {
        // No writer stores more than 255 bytes: the file is damaged. Keep
        // the first 255 and step over the rest so the position stays on the
        // next value.
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, "len <= (int)(sizeof(str) - 1)");
        take(str, maxStringLength);
        pos_ += len - maxStringLength;
        failed_ = true;
    } else {
        take(str, uint64_t(len));
    }
    return std::string(str); // ends at the first NUL
}

UniqueId IOReadBuffer::getUniqueId()
{
    UniqueId id;
    if (id.setFromString(getString()) != 0)
        return UniqueId();
    return id;
}

std::array<double, 2> IOReadBuffer::getPoint2()
{
    const auto v = getPoint2f();
    return {double(v[0]), double(v[1])};
}

std::array<float, 2> IOReadBuffer::getPoint2f()
{
    std::array<float, 2> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

std::array<int32_t, 2> IOReadBuffer::getIntPair()
{
    std::array<int32_t, 2> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

std::array<float, 3> IOReadBuffer::getPoint3f()
{
    std::array<float, 3> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

std::array<double, 3> IOReadBuffer::getPoint3()
{
    std::array<double, 3> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

std::array<double, 4> IOReadBuffer::getDouble4()
{
    std::array<double, 4> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

std::array<double, 4> IOReadBuffer::readQuaternion()
{
    std::array<double, 4> q{0.0, 0.0, 0.0, 1.0};
    std::array<double, 4> v{};
    if (take(v.data(), sizeof(v)))
        q = v;
    return q;
}

std::array<double, 9> IOReadBuffer::getMatrix3()
{
    std::array<double, 9> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

std::array<double, 16> IOReadBuffer::getMatrix4()
{
    std::array<double, 16> v{};
    if (!take(v.data(), sizeof(v)))
        v = {};
    return v;
}

int32_t IOReadBuffer::getCount(uint64_t minItemBytes)
{
    int32_t count = 0;
    if (!take(&count, sizeof(count)))
        return -1;
    if (count < 0 || uint64_t(count) * std::max<uint64_t>(minItemBytes, 1) > remaining()) {
        failed_ = true;
        return -1;
    }
    return count;
}

int32_t readFileInt(FILE* file, bool* ok)
{
    unsigned char bytes[4] = {};
    const bool complete = file && std::fread(bytes, 1, 4, file) == 4;
    if (ok)
        *ok = complete;
    if (!complete)
        return 0;
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                   uint32_t(bytes[3]) << 24);
}
