// The binary data file reader on any file: the text line, then reads of
// every value kind in an order the payload itself chooses (each read is
// preceded by one byte that picks it), so the fuzzer steers the reads
// through its own mutations. A reader must stay inside the mapping, give
// zeros once the data ran short, and never let a count size an allocation
// that the remaining bytes cannot back.

#include "FuzzSupport.h"

#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/UniqueId.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kMaxReads = 4096;

// Generated seeds are the same on every run, identifiers included.
UniqueId fixedId(int n)
{
    UniqueId id;
    const std::string digits = "0123456789abcdef";
    std::string text = "8c1f2a90-5b7e-4d3c-9a61-0e2f4b8d7c3";
    text += digits[size_t(n) % 16];
    id.setFromString(text);
    return id;
}

template <size_t N, class T>
bool allZero(const std::array<T, N>& values)
{
    for (T v : values)
        if (v != T(0))
            return false;
    return true;
}

void readAll(IOReadBuffer& in)
{
    for (int i = 0; i < kMaxReads && in.remaining() > 0; ++i) {
        const unsigned op = static_cast<unsigned char>(in.getChar());
        // Once the data ran out, every read gives zero (the identity for a
        // quaternion).
        const bool ranOut = in.remaining() == 0;
        bool zero = true;
        switch (op % 20) {
        case 0: zero = in.getChar() == 0; break;
        case 1: zero = !in.getBool(); break;
        case 2: zero = in.getShort() == 0; break;
        case 3: zero = in.getInt() == 0; break;
        case 4: zero = in.getFloat() == 0.0f; break;
        case 5: zero = in.getDouble() == 0.0; break;
        case 6: {
            const std::string s = in.getString();
            if (s.size() > 255)
                kvfuzz::fail("a string longer than 255 bytes was read");
            zero = s.empty();
            break;
        }
        case 7: zero = in.getUniqueId().isNil(); break;
        case 8: zero = allZero(in.getPoint2()); break;
        case 9: zero = allZero(in.getPoint2f()); break;
        case 10: zero = allZero(in.getIntPair()); break;
        case 11: zero = allZero(in.getPoint3f()); break;
        case 12: zero = allZero(in.getPoint3()); break;
        case 13: zero = allZero(in.getDouble4()); break;
        case 14: {
            const auto q = in.readQuaternion();
            zero = q[0] == 0.0 && q[1] == 0.0 && q[2] == 0.0 && q[3] == 1.0;
            break;
        }
        case 15: zero = allZero(in.getMatrix3()); break;
        case 16: zero = allZero(in.getMatrix4()); break;
        case 17:
        case 18: {
            // Items of 1 .. 128 bytes, or large ones up to 1 MiB.
            const uint64_t itemBytes = op < 128 ? 1 + op : (uint64_t(1) << (op % 21));
            const int32_t count = in.getCount(itemBytes);
            if (count >= 0 && uint64_t(count) * itemBytes > in.remaining())
                kvfuzz::fail("getCount passed a count the remaining bytes cannot hold");
            if (count >= 0) {
                // What a reader does next: size a container by it.
                std::vector<unsigned char> items(size_t(count) * size_t(itemBytes > 64 ? 1 : itemBytes));
                (void)items;
            }
            zero = count <= 0;
            break;
        }
        case 19: {
            unsigned char bytes[64];
            const uint64_t want = op % 64 + 1;
            const int64_t before = in.position();
            const bool ok = in.getBytes(bytes, want);
            if (ok && uint64_t(in.position() - before) != want)
                kvfuzz::fail("getBytes moved by another amount than it copied");
            zero = !ok;
            break;
        }
        }
        if (ranOut && !zero)
            kvfuzz::fail("a read after the data ran short gave a value");
        if (in.position() < 0 || (in.position() > in.size() && !in.failed()))
            kvfuzz::fail("the read position left the file without a failure");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/input.dat";
    if (!kvfuzz::writeFile(path, data, size))
        return 0;

    DataFileReader reader;
    if (reader.open(path, "")) {
        readAll(reader.buffer());
        (void)reader.finish();
    }
    // The same file against a fixed header line, as every real reader opens.
    DataFileReader strict;
    if (strict.open(path, "#FuzzData\n")) {
        IOReadBuffer& in = strict.buffer();
        const int32_t count = in.getCount(12);
        for (int32_t i = 0; i < count && !in.failed(); ++i) {
            (void)in.getString();
            (void)in.getPoint3();
        }
        (void)strict.finish();
    }

    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        bool ok = false;
        const int32_t value = readFileInt(file, &ok);
        if (!ok && value != 0)
            kvfuzz::fail("readFileInt gave a value without four bytes");
        std::fclose(file);
    }
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    // Payloads in the steered form: each value preceded by the byte that
    // picks its read.
    auto file = [&seeds](const char* header, auto fill) {
        IOWriteBuffer out(nullptr, 4096);
        fill(out);
        seeds.push_back(std::string(header) + std::string(reinterpret_cast<const char*>(out.data()), out.size()));
    };
    file("#FuzzData\n", [](IOWriteBuffer& out) {
        out.putChar(0);
        out.putChar('x');
        out.putChar(1);
        out.putBool(true);
        out.putChar(2);
        out.putShort(-2);
        out.putChar(3);
        out.putInt(123456);
        out.putChar(4);
        out.putFloat(1.5f);
        out.putChar(5);
        out.putDouble(-2.25);
        out.putChar(6);
        out.putString("a string");
        out.putChar(7);
        out.putUniqueId(fixedId(1));
        out.putChar(8);
        out.putPoint2(1.0, 2.0);
        out.putChar(11);
        out.putPoint3f(1.0f, 2.0f, 3.0f);
        out.putChar(12);
        out.putPoint3(1.0, 2.0, 3.0);
        out.putChar(14);
        out.putQuaternion(0.0, 0.0, 0.0, 1.0);
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        out.putChar(15);
        out.putMatrix3(m);
        out.putChar(16);
        out.putMatrix4(m);
        out.putChar(17);
        out.putInt(3);
        out.putBytes("abcdefghijklmnopqrstuvwxyz", 18);
    });
    // A counted list, as the fixed-header read expects it.
    file("#FuzzData\n", [](IOWriteBuffer& out) {
        out.putInt(2);
        out.putString("first");
        out.putPoint3(1.0, 2.0, 3.0);
        out.putString("second");
        out.putPoint3(4.0, 5.0, 6.0);
    });
    file("#TrackerMetaData\n", [](IOWriteBuffer& out) {
        out.putChar(6);
        out.putString(std::string(255, 's'));
        out.putChar(18);
        out.putInt(0x7fffffff);
    });
}
