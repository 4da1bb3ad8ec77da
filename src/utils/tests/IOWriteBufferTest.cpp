#include "utils/IOWriteBuffer.h"

#include "testsupport/AssertionCapture.h"

#include "utils/KvAssert.h"
#include "utils/UniqueId.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


class IOWriteBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
};

struct Vec3
{
    double x, y, z;
};
struct Quat
{
    double x, y, z, w;
};
struct Mat3
{
    double m[3][3];
};

} // namespace

// The exact bytes of a small file: the text line, then each value's
// little-endian image with no padding.
TEST_F(IOWriteBufferTest, SmallFileHasExactBytes)
{
    const std::string file = path("small.dat");
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("#Test\n", f);
    {
        IOWriteBuffer out(f, 64);
        out.putChar('A');
        out.putBool(true);
        out.putBool(false);
        out.putShort(-2);
        out.putInt(0x01020304);
        out.putFloat(1.5f);
        out.putDouble(-2.0);
        out.putString("hi");
        out.putString("");
        out.putPoint2(0.5, 2.0);
        ASSERT_TRUE(out.flush());
    }
    std::fclose(f);

    const std::vector<unsigned char> expected = {
        '#', 'T', 'e', 's', 't', '\n',
        'A', 1, 0,
        0xfe, 0xff,                                     // short -2
        0x04, 0x03, 0x02, 0x01,                         // int
        0x00, 0x00, 0xc0, 0x3f,                         // float 1.5
        0, 0, 0, 0, 0, 0, 0x00, 0xc0,                   // double -2.0
        2, 0, 0, 0, 'h', 'i',                           // "hi"
        0, 0, 0, 0,                                     // ""
        0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x40, // point as floats 0.5, 2
    };
    EXPECT_EQ(readAll(file), expected);
}

// Every value kind, decoded by Python's struct module rather than by our own
// reader.
TEST_F(IOWriteBufferTest, IndependentReaderDecodesEveryKind)
{
    const std::string file = path("kinds.dat");
    UniqueId id;
    ASSERT_EQ(id.setFromString("0123abcd-4567-89ef-0011-223344556677"), 0);
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("#Kinds\n", f);
    {
        IOWriteBuffer out(f, 16); // small on purpose: the buffer has to grow
        out.putChar('z');
        out.putBool(true);
        out.putShort(-12345);
        out.putInt(-123456789);
        out.putFloat(-0.25f);
        out.putDouble(3.141592653589793);
        out.putString("Track 1");
        out.putUniqueId(id);
        out.putPoint2(0.1, -7.5);
        out.putPoint2f(1.25f, 2.5f);
        out.putPoint3f(1.f, 2.f, 3.f);
        out.putPoint3(Vec3{4.5, -5.5, 6.25});
        out.putQuaternion(Quat{0.1, 0.2, 0.3, 0.9});
        const double m3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        out.putMatrix3(m3);
        Mat3 mat{{{-1, -2, -3}, {-4, -5, -6}, {-7, -8, -9}}};
        out.putMatrix3(mat);
        double m4[16];
        for (int i = 0; i < 16; ++i)
            m4[i] = i * 0.5;
        out.putMatrix4(m4);
        ASSERT_TRUE(out.flush());
    }
    std::fclose(f);

    const char* script = R"PY(
import struct, sys
d = open(sys.argv[1], 'rb').read()
assert d.startswith(b'#Kinds\n')
p = 7
def take(fmt):
    global p
    v = struct.unpack_from('<' + fmt, d, p)
    p += struct.calcsize('<' + fmt)
    return v
def text():
    (n,) = take('i')
    return take('%ds' % n)[0].decode()
out = []
out.append(take('c')[0].decode())
out.append(take('?')[0])
out += take('h') + take('i') + take('f') + take('d')
out.append(text())
out.append(text())
out += take('2f') + take('2f') + take('3f') + take('3d') + take('4d')
out += take('9d') + take('9d') + take('16d')
assert p == len(d), (p, len(d))
print(' '.join(repr(v) for v in out))
)PY";
    QProcess python;
    python.start("python3", {"-c", script, QString::fromStdString(file)});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const std::string decoded = python.readAllStandardOutput().trimmed().toStdString();
    // 0.1 narrowed to single precision comes back as 0.10000000149011612.
    EXPECT_EQ(decoded,
              "'z' True -12345 -123456789 -0.25 3.141592653589793 'Track 1' "
              "'0123abcd-4567-89ef-0011-223344556677' 0.10000000149011612 -7.5 1.25 2.5 "
              "1.0 2.0 3.0 4.5 -5.5 6.25 0.1 0.2 0.3 0.9 "
              "1.0 2.0 3.0 4.0 5.0 6.0 7.0 8.0 9.0 -1.0 -2.0 -3.0 -4.0 -5.0 -6.0 -7.0 -8.0 -9.0 "
              "0.0 0.5 1.0 1.5 2.0 2.5 3.0 3.5 4.0 4.5 5.0 5.5 6.0 6.5 7.0 7.5");
}

TEST_F(IOWriteBufferTest, LongStringIsCutTo255Bytes)
{
    IOWriteBuffer out(nullptr, 1024);
    std::string text(300, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    out.putString(text);
    ASSERT_EQ(out.size(), 4u + 255u);
    int32_t length;
    std::memcpy(&length, out.data(), 4);
    EXPECT_EQ(length, 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data()) + 4, 255), text.substr(0, 255));
}

// A put at an index fills in bytes already collected and leaves the end alone;
// compound values spread their components from the index on.
TEST_F(IOWriteBufferTest, IndexedPutsOverwriteWithoutMovingTheEnd)
{
    IOWriteBuffer out(nullptr, 256);
    out.putInt(0);          // count placeholder
    out.putPoint3(0, 0, 0); // placeholder at 4..27
    out.putInt(7);
    ASSERT_EQ(out.size(), 32u);

    out.putInt(3, 0);
    out.putPoint3(1.0, 2.0, 3.0, 4);
    EXPECT_EQ(out.size(), 32u);

    int32_t count, tail;
    double xyz[3];
    std::memcpy(&count, out.data(), 4);
    std::memcpy(xyz, out.data() + 4, 24);
    std::memcpy(&tail, out.data() + 28, 4);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(xyz[0], 1.0);
    EXPECT_EQ(xyz[1], 2.0);
    EXPECT_EQ(xyz[2], 3.0);
    EXPECT_EQ(tail, 7);
}

TEST_F(IOWriteBufferTest, MisusedIndicesAreReportedAndIgnored)
{
    AssertionCapture capture;
    IOWriteBuffer out(nullptr, 64);
    out.putInt(42);
    out.putString("abc", 0); // strings only append
    out.putInt(1, -2);       // would write before the buffer
    out.putDouble(1.0, -100);
    EXPECT_EQ(out.size(), 4u);
    int32_t value;
    std::memcpy(&value, out.data(), 4);
    EXPECT_EQ(value, 42);
    const std::string reports = capture.text();
    EXPECT_NE(reports.find("Assertion 'index == -1' failed."), std::string::npos) << reports;
    EXPECT_NE(reports.find("Assertion 'index >= -1' failed."), std::string::npos) << reports;
}

TEST_F(IOWriteBufferTest, ConstructionChecksAreReported)
{
    AssertionCapture capture;
    IOWriteBuffer out(nullptr, 0);
    // A zero-sized buffer still takes data.
    out.putInt(5);
    EXPECT_EQ(out.size(), 4u);
    const std::string reports = capture.text();
    EXPECT_NE(reports.find("Assertion 'file' failed."), std::string::npos) << reports;
    EXPECT_NE(reports.find("Assertion 'msz!=0' failed."), std::string::npos) << reports;
}

// A growing buffer keeps everything, including one put far larger than a
// growth step; a streaming buffer writes full buffers out in pieces and the
// file ends up with exactly the bytes put, in order.
TEST_F(IOWriteBufferTest, GrowingAndStreamingKeepEveryByteInOrder)
{
    std::vector<unsigned char> blob(700000);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<unsigned char>(i * 7 + i / 256);

    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "growing");
        const std::string file = path(streaming ? "stream.dat" : "grow.dat");
        FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        {
            IOWriteBuffer out(f, streaming ? 1048576 : 16);
            out.streaming_ = streaming;
            for (int32_t i = 0; i < 600000; ++i) // 2.4 MB: several full buffers
                out.putInt(i);
            out.putBytes(blob.data(), unsigned(blob.size()));
            out.putBytes(blob.data(), unsigned(blob.size())); // larger than what is left
            out.putChar('!');
            if (streaming) {
                EXPECT_LT(out.size(), 1048576u); // written out on the way
            } else {
                EXPECT_EQ(out.size(), 600000u * 4 + 2 * blob.size() + 1);
            }
            ASSERT_TRUE(out.flush());
        }
        std::fclose(f);

        const auto bytes = readAll(file);
        ASSERT_EQ(bytes.size(), 600000u * 4 + 2 * blob.size() + 1);
        bool intsMatch = true;
        for (int32_t i = 0; i < 600000 && intsMatch; ++i) {
            int32_t v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            intsMatch = v == i;
        }
        EXPECT_TRUE(intsMatch);
        EXPECT_EQ(std::memcmp(bytes.data() + 2400000, blob.data(), blob.size()), 0);
        EXPECT_EQ(std::memcmp(bytes.data() + 2400000 + blob.size(), blob.data(), blob.size()), 0);
        EXPECT_EQ(bytes.back(), '!');
    }
}

// A full disk is reported by flush(), also when the failure happened in an
// earlier streamed write.
TEST_F(IOWriteBufferTest, FailedWritesAreReported)
{
    for (bool streaming : {false, true}) {
        SCOPED_TRACE(streaming ? "streaming" : "growing");
        FILE* f = std::fopen("/dev/full", "wb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);
        IOWriteBuffer out(f, 1024);
        out.streaming_ = streaming;
        for (int i = 0; i < 1000; ++i)
            out.putInt(i);
        if (streaming) {
            EXPECT_TRUE(out.failed());
        }
        out.putInt(1);
        EXPECT_FALSE(out.flush());
        std::fclose(f);
    }
}

TEST_F(IOWriteBufferTest, ByteSubstitutionIsOffByDefault)
{
    EXPECT_EQ(IOWriteBuffer::defaultMode(), 0);
    IOWriteBuffer::setDefaultMode(0x5a);
    IOWriteBuffer scrambled(nullptr, 16);
    IOWriteBuffer::setDefaultMode(0);
    IOWriteBuffer plain(nullptr, 16);
    scrambled.putInt(0x01020304);
    plain.putInt(0x01020304);
    EXPECT_NE(std::memcmp(scrambled.data(), plain.data(), 4), 0);
    EXPECT_EQ(plain.data()[0], 0x04);
}
