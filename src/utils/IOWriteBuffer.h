#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

class UniqueId;

// Collects the binary payload of a data file in memory and writes it to a
// file the caller has opened in binary mode (after the file's text line).
//
// Every value is stored as its little-endian bytes with no padding or tags:
// char/bool 1 byte, short 2, int 4, float 4, double 8; a string is a 32-bit
// length (at most 255) followed by that many bytes; an identifier is the
// string of its 36-character text. Points, quaternions and matrices are
// their components in order (a 2-D point of doubles is narrowed to floats).
//
// Every put takes a last argument `index`: -1 appends; any other value
// overwrites the bytes at that position of the buffer (to fill in a count
// reserved earlier) and leaves size_ unchanged.
//
// A put never stops the program: a bad index is reported as an assertion and
// ignored, and a buffer that cannot grow, or a streamed write that fails,
// marks the buffer failed, which flush() then reports.
class IOWriteBuffer
{
public:
    // `msz` is the initial buffer size in bytes (data files use 1 MiB and
    // switch streaming on).
    IOWriteBuffer(FILE* file, unsigned msz);
    ~IOWriteBuffer();

    IOWriteBuffer(const IOWriteBuffer&) = delete;
    IOWriteBuffer& operator=(const IOWriteBuffer&) = delete;

    void putChar(char value, int index = -1);
    void putBool(bool value, int index = -1);
    void putShort(int16_t value, int index = -1);
    void putInt(int32_t value, int index = -1);
    void putFloat(float value, int index = -1);
    void putDouble(double value, int index = -1);
    void putBytes(const void* bytes, unsigned count, int index = -1);
    // Appends only; stores at most the first 255 bytes.
    void putString(const std::string& value, int index = -1);
    void putUniqueId(const UniqueId& id, int index = -1);

    // A 2-D point of doubles, stored as two floats.
    void putPoint2(double x, double y, int index = -1);
    void putPoint2f(float x, float y, int index = -1);
    void putPoint3f(float x, float y, float z, int index = -1);
    void putPoint3(double x, double y, double z, int index = -1);
    void putQuaternion(double x, double y, double z, double w, int index = -1);
    // Nine (sixteen) doubles in row-major memory order.
    void putMatrix3(const double* m, int index = -1);
    void putMatrix4(const double* m, int index = -1);

    // The same for the geometry value types, which live above this library:
    // points and quaternions by their x, y, z (w) members, matrices by their
    // memory image of nine or sixteen doubles.
    template <class P>
        requires requires(const P& p) { p.x; p.y; }
    void putPoint2(const P& p, int index = -1) { putPoint2(double(p.x), double(p.y), index); }
    template <class P>
        requires requires(const P& p) { p.x; p.y; }
    void putPoint2f(const P& p, int index = -1) { putPoint2f(float(p.x), float(p.y), index); }
    template <class P>
        requires requires(const P& p) { p.x; p.y; p.z; }
    void putPoint3f(const P& p, int index = -1) { putPoint3f(float(p.x), float(p.y), float(p.z), index); }
    template <class P>
        requires requires(const P& p) { p.x; p.y; p.z; }
    void putPoint3(const P& p, int index = -1) { putPoint3(double(p.x), double(p.y), double(p.z), index); }
    template <class Q>
        requires requires(const Q& q) { q.x; q.y; q.z; q.w; }
    void putQuaternion(const Q& q, int index = -1)
    {
        putQuaternion(double(q.x), double(q.y), double(q.z), double(q.w), index);
    }
    template <class M>
        requires(std::is_trivially_copyable_v<M> && sizeof(M) == 9 * sizeof(double) && !std::is_pointer_v<M>)
    void putMatrix3(const M& m, int index = -1) { putMatrix3(reinterpret_cast<const double*>(&m), index); }
    template <class M>
        requires(std::is_trivially_copyable_v<M> && sizeof(M) == 16 * sizeof(double) && !std::is_pointer_v<M>)
    void putMatrix4(const M& m, int index = -1) { putMatrix4(reinterpret_cast<const double*>(&m), index); }

    // Writes the collected bytes (if any) to the file. Called once, after the
    // last put. False when this or any earlier streamed write failed, or the
    // buffer could not hold a put.
    bool flush();

    // Whether a write or an allocation has failed so far.
    bool failed() const { return failed_; }
    unsigned size() const { return size_; }
    const unsigned char* data() const { return data_; }

    // The byte-substitution mode new buffers copy; 0 (off) unless changed.
    static void setDefaultMode(int mode);
    static int defaultMode();

    // When set, a full buffer is written out and reused; otherwise it grows.
    bool streaming_ = false;

private:
    // Copies `count` bytes to the end (index -1) or to `index`.
    void put(const void* bytes, unsigned count, int index);
    // Makes sure `count` bytes fit at the end (index -1) or at `index`;
    // false when they cannot.
    bool makeRoom(unsigned count, int index);
    bool grow(uint64_t needed);
    bool writeOut();

    FILE* file_ = nullptr;
    int mode_ = 0;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    static constexpr uint32_t growStep_ = 256 * 1024;
    unsigned char* data_ = nullptr;
    bool failed_ = false;
};
