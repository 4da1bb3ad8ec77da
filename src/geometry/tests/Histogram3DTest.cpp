#include "geometry/Histogram3D.h"

#include "testsupport/ReferencePython.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string recordOf(const Histogram3D& h)
{
    IOWriteBuffer out(nullptr, 256);
    h.write(out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Reads bytes as a record from a scratch file; failed says whether the
// buffer ended failed.
bool readRecord(const std::string& bytes, Histogram3D& h, bool& failed)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("histogram.bin").toStdString();
    FILE* file = std::fopen(path.c_str(), "wb+");
    if (!file)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    bool ok = false;
    {
        IOReadBuffer buffer(file, int64_t(bytes.size()), 0);
        ok = h.read(buffer);
        failed = buffer.failed();
    }
    std::fclose(file);
    return ok;
}

void expectEqual(const Histogram3D& a, const Histogram3D& b)
{
    EXPECT_EQ(a.nx, b.nx);
    EXPECT_EQ(a.ny, b.ny);
    EXPECT_EQ(a.nz, b.nz);
    EXPECT_EQ(a.bins, b.bins);
    EXPECT_EQ(a.total, b.total);
    EXPECT_EQ(a.maxCount, b.maxCount);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.min[i], b.min[i]);
        EXPECT_EQ(a.max[i], b.max[i]);
    }
}

// A record packed apart from our writer: version, min, max, dimensions,
// counts, all little-endian.
std::string pack(int version, const double box[6], const std::array<int, 3>& dims, const std::vector<int>& counts)
{
    std::string s;
    auto put = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    put(&version, 4);
    put(box, 48);
    put(dims.data(), 12);
    for (int c : counts)
        put(&c, 4);
    return s;
}

TEST(Histogram3DTest, DefaultRecordAsPythonStructReadsIt)
{
    const Histogram3D h;
    const std::string bytes = recordOf(h);
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    const char* script = R"(
import sys, struct
data = sys.stdin.buffer.read()
head = struct.unpack_from('<i6d3i', data, 0)
nx, ny, nz = head[7:10]
counts = struct.unpack_from('<%di' % (nx * ny * nz), data, 64)
assert len(data) == 64 + 4 * nx * ny * nz, len(data)
print(' '.join(repr(v) for v in head), len(counts))
)";
    const ReferencePython::Result r = ReferencePython::run(python, {"-c", script}, 30000, QByteArray::fromStdString(bytes));
    ASSERT_TRUE(r.succeeded()) << r.err;
    EXPECT_EQ(r.out, "1 0.0 0.0 0.0 100.0 100.0 100.0 0 0 0 0\n");

    Histogram3D back;
    back.bins = {1, 2};
    back.nx = 2;
    back.ny = back.nz = 1;
    bool failed = true;
    ASSERT_TRUE(readRecord(bytes, back, failed));
    EXPECT_FALSE(failed);
    expectEqual(back, h);
}

TEST(Histogram3DTest, ReadsARecordPythonWrote)
{
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    const char* script = R"(
import sys, struct
sys.stdout.buffer.write(struct.pack('<i6d3i4i', 7, -1.0, 2.0, 3.0, 9.0, 10.0, 5.0, 2, 2, 1, 3, 0, 7, 1))
)";
    const ReferencePython::Result r = ReferencePython::run(python, {"-c", script});
    ASSERT_TRUE(r.succeeded()) << r.err;
    Histogram3D h;
    bool failed = true;
    ASSERT_TRUE(readRecord(r.out, h, failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(h.bins, (std::vector<int>{3, 0, 7, 1}));
    EXPECT_EQ(h.total, 11);
    EXPECT_EQ(h.maxCount, 7);
    EXPECT_DOUBLE_EQ(h.scale[0], 0.2);
    EXPECT_DOUBLE_EQ(h.scale[1], 0.25);
    EXPECT_DOUBLE_EQ(h.scale[2], 0.5);
    EXPECT_DOUBLE_EQ(h.binSize[0], 5.0);
    EXPECT_DOUBLE_EQ(h.binSize[2], 2.0);

    // Copies keep everything; a copy written reads back the same.
    const Histogram3D copy(h);
    expectEqual(copy, h);
    Histogram3D again;
    ASSERT_TRUE(readRecord(recordOf(copy), again, failed));
    expectEqual(again, h);
    EXPECT_EQ(recordOf(again), recordOf(h));
}

TEST(Histogram3DTest, ZeroDimensionsReadEmpty)
{
    const double box[6] = {0, 0, 0, 1, 1, 1};
    const std::array<int, 3> dims = {0, 5, 5};
    Histogram3D h;
    bool failed = true;
    ASSERT_TRUE(readRecord(pack(1, box, dims, {}), h, failed));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(h.bins.empty());
    EXPECT_EQ(h.total, 0);
    EXPECT_EQ(h.maxCount, 0);
}

// Grids whose bin count a 32-bit product gets wrong (65536^2 wraps to 0),
// that are too large, negative or short of counts are refused before any
// allocation and leave the histogram as it was.
TEST(Histogram3DTest, DamagedRecordsAreRefusedAndChangeNothing)
{
    const double box[6] = {0, 0, 0, 10, 10, 10};
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"product wraps to zero", pack(1, box, std::array<int, 3>{65536, 65536, 1}, {})},
        {"product wraps to zero in 3-D", pack(1, box, std::array<int, 3>{65536, 65536, 65536}, {})},
        {"product wraps to zero, counts follow", pack(1, box, std::array<int, 3>{65536, 65536, 4}, {1, 2, 3, 4})},
        {"negative dimension", pack(1, box, std::array<int, 3>{-1, -1, 1}, {5})},
        {"counts cut short", pack(1, box, std::array<int, 3>{2, 2, 1}, {3, 0, 7})},
        {"more bins than the cap", pack(1, box, std::array<int, 3>{1 << 15, 1 << 15, 1}, {})},
        {"header cut short", pack(1, box, std::array<int, 3>{1, 1, 1}, {}).substr(0, 60)},
    };
    for (const Case& c : cases) {
        Histogram3D h;
        h.nx = 1;
        h.ny = 1;
        h.nz = 2;
        h.bins = {4, 9};
        h.total = 13;
        h.maxCount = 9;
        h.updateScales();
        const Histogram3D before(h);
        bool failed = false;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readRecord(c.bytes, h, failed)) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(failed) << c.name;
        expectEqual(h, before);
    }
}

} // namespace
