#include "utils/IOReadBuffer.h"

#include "testsupport/AssertionCapture.h"

#include "utils/IOWriteBuffer.h"
#include "utils/KvAssert.h"
#include "utils/UniqueId.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {


struct Vec3
{
    double x = 0, y = 0, z = 0;
};
struct Quat
{
    double x = 9, y = 9, z = 9, w = 9;
};
struct Mat4
{
    double m[4][4];
};

const std::string header = "#ReadTest\n";

class IOReadBufferTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes the text line and whatever `fill` puts into a file.
    std::string writeFile(const std::function<void(IOWriteBuffer&)>& fill, const char* name = "data.dat")
    {
        const std::string file = dir_.filePath(name).toStdString();
        FILE* f = std::fopen(file.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fputs(header.c_str(), f);
        IOWriteBuffer out(f, 1024);
        fill(out);
        EXPECT_TRUE(out.flush());
        std::fclose(f);
        return file;
    }

    // Writes the text line followed by raw bytes.
    std::string writeRaw(const std::string& payload, const char* name = "raw.dat")
    {
        return writeFile([&](IOWriteBuffer& out) { out.putBytes(payload.data(), unsigned(payload.size())); },
                         name);
    }

    static long fileSize(FILE* f)
    {
        std::fseek(f, 0, SEEK_END);
        return std::ftell(f);
    }

    QTemporaryDir dir_;
};

std::string intBytes(int32_t v)
{
    std::string b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return b;
}

} // namespace

TEST_F(IOReadBufferTest, EveryValueKindRoundTrips)
{
    const UniqueId id = UniqueId::createRandom();
    const double m3[9] = {1, -2, 3, -4, 5, -6, 7, -8, 9};
    Mat4 m4{};
    for (int i = 0; i < 16; ++i)
        m4.m[i / 4][i % 4] = i * 1.25 - 3;
    const std::string file = writeFile([&](IOWriteBuffer& out) {
        out.putChar('q');
        out.putBool(true);
        out.putBool(false);
        out.putShort(-32768);
        out.putInt(2147483647);
        out.putFloat(6.5e-3f);
        out.putDouble(-1.0e300);
        out.putString("plate_v002");
        out.putString("");
        out.putUniqueId(id);
        out.putPoint2(1.0 / 3.0, 1e10);
        out.putPoint2f(-1.5f, 0.75f);
        out.putInt(-3);
        out.putInt(17); // an int pair
        out.putPoint3f(1.f, 2.f, 4.f);
        out.putPoint3(Vec3{0.1, 0.2, 0.3});
        out.putQuaternion(0.5, -0.5, 0.5, -0.5);
        out.putQuaternion(0.1, 0.2, 0.3, 0.4); // read back as four doubles
        out.putMatrix3(m3);
        out.putMatrix4(m4);
    });

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    IOReadBuffer in(f, fileSize(f), int64_t(header.size()));
    ASSERT_TRUE(in.isMapped());
    EXPECT_EQ(in.position(), int64_t(header.size()));
    EXPECT_EQ(in.getChar(), 'q');
    EXPECT_TRUE(in.getBool());
    EXPECT_FALSE(in.getBool());
    EXPECT_EQ(in.getShort(), -32768);
    EXPECT_EQ(in.getInt(), 2147483647);
    EXPECT_EQ(in.getFloat(), 6.5e-3f);
    EXPECT_EQ(in.getDouble(), -1.0e300);
    EXPECT_EQ(in.getString(), "plate_v002");
    EXPECT_EQ(in.getString(), "");
    EXPECT_EQ(in.getUniqueId(), id);
    // Two-dimensional points of doubles keep single precision only.
    const auto p2 = in.getPoint2();
    EXPECT_EQ(p2[0], double(float(1.0 / 3.0)));
    EXPECT_NE(p2[0], 1.0 / 3.0);
    EXPECT_EQ(p2[1], 1e10f);
    EXPECT_EQ(in.getPoint2f(), (std::array<float, 2>{-1.5f, 0.75f}));
    EXPECT_EQ(in.getIntPair(), (std::array<int32_t, 2>{-3, 17}));
    EXPECT_EQ(in.getPoint3f(), (std::array<float, 3>{1.f, 2.f, 4.f}));
    Vec3 v;
    in.getPoint3(v);
    EXPECT_EQ(v.x, 0.1);
    EXPECT_EQ(v.y, 0.2);
    EXPECT_EQ(v.z, 0.3);
    Quat q;
    in.readQuaternion(q);
    EXPECT_EQ(q.x, 0.5);
    EXPECT_EQ(q.y, -0.5);
    EXPECT_EQ(q.z, 0.5);
    EXPECT_EQ(q.w, -0.5);
    EXPECT_EQ(in.getDouble4(), (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
    const auto r3 = in.getMatrix3();
    EXPECT_EQ(std::memcmp(r3.data(), m3, sizeof(m3)), 0);
    Mat4 r4{};
    in.getMatrix4(r4);
    EXPECT_EQ(std::memcmp(&r4, &m4, sizeof(m4)), 0);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_FALSE(in.failed());
    std::fclose(f);
}

// Values that only a foreign or damaged file holds.
TEST_F(IOReadBufferTest, UnusualStoredValues)
{
    const std::string payload = std::string("\x02\xff", 2) +                  // bools
                                intBytes(5) + std::string("ab\0cd", 5) +      // NUL inside
                                intBytes(-7) +                                // negative length
                                intBytes(12) + std::string(12, 'z');          // not an identifier
    const std::string file = writeRaw(payload);

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    IOReadBuffer in(f, fileSize(f), int64_t(header.size()));
    EXPECT_FALSE(in.getBool());
    EXPECT_FALSE(in.getBool());
    EXPECT_EQ(in.getString(), "ab");
    EXPECT_EQ(in.getString(), "");
    EXPECT_TRUE(in.getUniqueId().isNil());
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_FALSE(in.failed());
    std::fclose(f);
}

TEST_F(IOReadBufferTest, IdentityQuaternionBytesGiveIdentity)
{
    const std::string file = writeFile([](IOWriteBuffer& out) { out.putQuaternion(0, 0, 0, 1); });
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    IOReadBuffer in(f, fileSize(f), int64_t(header.size()));
    EXPECT_EQ(in.readQuaternion(), (std::array<double, 4>{0, 0, 0, 1}));
    std::fclose(f);
}

// A stored length above 255 is reported; the first 255 bytes are kept and
// the reading position lands on the value after the string.
TEST_F(IOReadBufferTest, OverlongStoredStringIsReportedAndSkipped)
{
    std::string text(400, 'k');
    text[254] = 'E';
    text[255] = 'X';
    const std::string payload = intBytes(400) + text + intBytes(99);
    const std::string file = writeRaw(payload);

    AssertionCapture capture;
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    IOReadBuffer in(f, fileSize(f), int64_t(header.size()));
    const std::string got = in.getString();
    EXPECT_EQ(got.size(), 255u);
    EXPECT_EQ(got.back(), 'E');
    EXPECT_EQ(in.getInt(), 99);
    EXPECT_TRUE(in.failed());
    EXPECT_NE(capture.text().find("Assertion 'len <= (int)(sizeof(str) - 1)' failed."), std::string::npos);
    std::fclose(f);
}

// Reading beyond the end of a truncated file gives zeros (identity for a
// quaternion), leaves the position at the end and marks the buffer failed.
TEST_F(IOReadBufferTest, ReadsPastTheEndFailSafely)
{
    struct Case
    {
        const char* name;
        std::function<bool(IOReadBuffer&)> readGivesDefault;
    };
    const std::vector<Case> cases = {
        {"int", [](IOReadBuffer& in) { return in.getInt() == 0; }},
        {"double", [](IOReadBuffer& in) { return in.getDouble() == 0.0; }},
        {"string", [](IOReadBuffer& in) { return in.getString().empty(); }},
        {"identifier", [](IOReadBuffer& in) { return in.getUniqueId().isNil(); }},
        {"point3", [](IOReadBuffer& in) { return in.getPoint3() == std::array<double, 3>{}; }},
        {"quaternion",
         [](IOReadBuffer& in) { return in.readQuaternion() == std::array<double, 4>{0, 0, 0, 1}; }},
        {"matrix4", [](IOReadBuffer& in) { return in.getMatrix4() == std::array<double, 16>{}; }},
    };
    // Three bytes of a value, and a string whose length promises more than
    // the file holds.
    const std::string shortFile = writeRaw("\1\2\3", "short.dat");
    const std::string cutString = writeRaw(intBytes(50) + std::string(10, 'a'), "cut.dat");
    for (const std::string& file : {shortFile, cutString}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(file + " " + c.name);
            FILE* f = std::fopen(file.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            const long size = fileSize(f);
            IOReadBuffer in(f, size, int64_t(header.size()));
            if (file == cutString)
                in.getString();
            EXPECT_TRUE(c.readGivesDefault(in));
            EXPECT_TRUE(in.failed());
            EXPECT_EQ(in.position(), size);
            EXPECT_EQ(in.getInt(), 0);
            std::fclose(f);
        }
    }
}

// A caller's size beyond the end of the file, or an offset beyond the size,
// never lets a read leave the file.
TEST_F(IOReadBufferTest, SizeAndOffsetAreCheckedAgainstTheFile)
{
    const std::string file = writeFile([](IOWriteBuffer& out) { out.putInt(11); });
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    const long size = fileSize(f);
    {
        IOReadBuffer in(f, size + 100000, int64_t(header.size()));
        EXPECT_EQ(in.size(), size);
        EXPECT_EQ(in.getInt(), 11);
        EXPECT_EQ(in.getDouble(), 0.0);
        EXPECT_TRUE(in.failed());
    }
    {
        IOReadBuffer in(f, size, size + 1);
        EXPECT_TRUE(in.failed());
        EXPECT_EQ(in.getInt(), 0);
    }
    std::fclose(f);

    // An empty file cannot be mapped, but reading it is no error in itself.
    const std::string empty = dir_.filePath("empty.dat").toStdString();
    FILE* e = std::fopen(empty.c_str(), "wb+");
    ASSERT_NE(e, nullptr);
    IOReadBuffer in(e, 0, 0);
    EXPECT_FALSE(in.isMapped());
    EXPECT_EQ(in.getInt(), 0);
    EXPECT_TRUE(in.failed());
    std::fclose(e);
}

TEST_F(IOReadBufferTest, MissingFileIsReported)
{
    AssertionCapture capture;
    IOReadBuffer in(nullptr, 100, 0);
    EXPECT_FALSE(in.isMapped());
    EXPECT_EQ(in.getInt(), 0);
    EXPECT_NE(capture.text().find("Assertion 'hData_ != NULL' failed."), std::string::npos);
}

// Stored counts are checked against the bytes that are left before anything
// is sized by them.
TEST_F(IOReadBufferTest, CountsAreCheckedAgainstRemainingBytes)
{
    struct Case
    {
        int32_t count;
        uint64_t itemBytes;
        int32_t expected;
    };
    // Eight bytes follow the count in each file.
    const Case cases[] = {
        {2, 4, 2}, {0, 16, 0}, {1, 8, 1}, {3, 4, -1}, {1, 9, -1}, {-1, 4, -1}, {2147483647, 88, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.itemBytes));
        const std::string file = writeRaw(intBytes(c.count) + std::string(8, '\0'));
        FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        IOReadBuffer in(f, fileSize(f), int64_t(header.size()));
        EXPECT_EQ(in.getCount(c.itemBytes), c.expected);
        EXPECT_EQ(in.failed(), c.expected < 0);
        std::fclose(f);
    }
}

TEST_F(IOReadBufferTest, ByteSubstitutionRoundTripsWhenBothSidesUseIt)
{
    IOWriteBuffer::setDefaultMode(0x3c);
    const std::string file = writeFile([](IOWriteBuffer& out) {
        out.putInt(123456);
        out.putString("masked");
    });
    IOWriteBuffer::setDefaultMode(0);

    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    {
        IOReadBuffer plain(f, fileSize(f), int64_t(header.size()));
        EXPECT_NE(plain.getInt(), 123456);
    }
    IOReadBuffer::setDefaultMode(0x3c);
    IOReadBuffer in(f, fileSize(f), int64_t(header.size()));
    IOReadBuffer::setDefaultMode(0);
    EXPECT_EQ(in.getInt(), 123456);
    EXPECT_EQ(in.getString(), "masked");
    std::fclose(f);
}

TEST_F(IOReadBufferTest, ReadFileIntReadsStraightFromTheFile)
{
    const std::string file = writeRaw("\x78\x56\x34\x12\xff\xff");
    FILE* f = std::fopen(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof(line), f), nullptr);
    bool ok = false;
    EXPECT_EQ(readFileInt(f, &ok), 0x12345678);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readFileInt(f, &ok), 0); // only two bytes left
    EXPECT_FALSE(ok);
    std::fclose(f);
}
