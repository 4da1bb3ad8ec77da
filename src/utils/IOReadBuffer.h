#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

class UniqueId;

// Reads the binary payload of a data file (the layout IOWriteBuffer writes)
// from a read-only memory mapping of the whole file, starting after the
// file's text line. No copy of the file and no system call per value.
//
// A read never touches memory outside the mapping. A read that needs more
// bytes than remain (a truncated file) marks the buffer failed, moves the
// position to the end and gives zero (the identity for a quaternion); every
// later read does the same. A string length above 255 (which no writer
// produces) is reported, skipped over and marks the buffer failed too.
// Readers check failed() once they are done, and check counts with
// getCount() before they allocate.
class IOReadBuffer
{
public:
    // Maps the file behind `file` (which the caller keeps open and closes)
    // and starts reading at byte `offset`, the length of the text line.
    // `size` is the file's size; a size beyond the real end of the file is
    // cut to it.
    IOReadBuffer(FILE* file, int64_t size, int64_t offset);
    ~IOReadBuffer();

    IOReadBuffer(const IOReadBuffer&) = delete;
    IOReadBuffer& operator=(const IOReadBuffer&) = delete;

    char getChar();
    // True only for the byte 1.
    bool getBool();
    int16_t getShort();
    int32_t getInt();
    float getFloat();
    double getDouble();
    // Empty for a length of 0 or less; the text ends at its first NUL byte.
    std::string getString();
    // The nil identifier when the string is not an identifier's text.
    UniqueId getUniqueId();

    // Two floats widened to doubles.
    std::array<double, 2> getPoint2();
    std::array<float, 2> getPoint2f();
    std::array<int32_t, 2> getIntPair();
    std::array<float, 3> getPoint3f();
    std::array<double, 3> getPoint3();
    std::array<double, 4> getDouble4();
    // x, y, z, w; the identity (0, 0, 0, 1) when the bytes are missing.
    std::array<double, 4> readQuaternion();
    // Nine (sixteen) doubles in row-major memory order.
    std::array<double, 9> getMatrix3();
    std::array<double, 16> getMatrix4();

    // The same into the geometry value types, which live above this library.
    template <class P>
        requires requires(P& p) { p.x = 0; p.y = 0; }
    void getPoint2(P& p)
    {
        const auto v = getPoint2();
        p.x = v[0];
        p.y = v[1];
    }
    template <class P>
        requires requires(P& p) { p.x = 0; p.y = 0; }
    void getPoint2f(P& p)
    {
        const auto v = getPoint2f();
        p.x = v[0];
        p.y = v[1];
    }
    template <class P>
        requires requires(P& p) { p.x = 0; p.y = 0; p.z = 0; }
    void getPoint3f(P& p)
    {
        const auto v = getPoint3f();
        p.x = v[0];
        p.y = v[1];
        p.z = v[2];
    }
    template <class P>
        requires requires(P& p) { p.x = 0; p.y = 0; p.z = 0; }
    void getPoint3(P& p)
    {
        const auto v = getPoint3();
        p.x = v[0];
        p.y = v[1];
        p.z = v[2];
    }
    template <class Q>
        requires requires(Q& q) { q.x = 0; q.y = 0; q.z = 0; q.w = 0; }
    void readQuaternion(Q& q)
    {
        const auto v = readQuaternion();
        q.x = v[0];
        q.y = v[1];
        q.z = v[2];
        q.w = v[3];
    }
    template <class M>
        requires(std::is_trivially_copyable_v<M> && sizeof(M) == 9 * sizeof(double))
    void getMatrix3(M& m)
    {
        const auto v = getMatrix3();
        std::memcpy(&m, v.data(), sizeof(M));
    }
    template <class M>
        requires(std::is_trivially_copyable_v<M> && sizeof(M) == 16 * sizeof(double))
    void getMatrix4(M& m)
    {
        const auto v = getMatrix4();
        std::memcpy(&m, v.data(), sizeof(M));
    }

    // Reads a count of items that take at least `minItemBytes` each. A
    // negative count, or one that the remaining bytes cannot hold, marks the
    // buffer failed and gives -1, so a damaged count never sizes an
    // allocation.
    int32_t getCount(uint64_t minItemBytes);

    // Copies `count` raw bytes; false (and nothing copied) when they are not
    // all there.
    bool getBytes(void* bytes, uint64_t count);

    // Whether the whole file was mapped.
    bool isMapped() const { return data_ != nullptr; }
    // Whether a read ran past the end or met a damaged length.
    bool failed() const { return failed_; }
    // For a record reader that found damage only it can see (a bad tag, a
    // version it does not know): the buffer then fails like a short read,
    // so the readers around it stop too.
    void markFailed() { fail(); }
    int64_t position() const { return pos_; }
    int64_t size() const { return size_; }
    uint64_t remaining() const { return pos_ < size_ ? uint64_t(size_ - pos_) : 0; }

    // The byte-substitution mode new buffers copy; 0 (off) unless changed.
    static void setDefaultMode(int mode);
    static int defaultMode();

private:
    // Copies `count` bytes from the position (undoing the substitution) and
    // advances; false when they are not all there.
    bool take(void* out, uint64_t count);
    void fail();

    template <class T>
    T getValue()
    {
        T value{};
        take(&value, sizeof(T));
        return value;
    }

    int mode_ = 0;
    int64_t size_ = 0;
    int64_t offset_ = 0;
    // The descriptor the mapping was made from (-1 when none): a mapping
    // on this platform needs no handle of its own.
    int hData_ = -1;
    const unsigned char* data_ = nullptr;
    int64_t pos_ = 0;
    bool failed_ = false;
};

// Reads four bytes straight from the file as a little-endian 32-bit integer,
// for a reader that needs one value right after the text line. Gives 0, and
// false in `ok`, when fewer than four bytes can be read.
int32_t readFileInt(FILE* file, bool* ok = nullptr);
