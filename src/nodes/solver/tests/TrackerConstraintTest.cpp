#include "nodes/solver/TrackerConstraint.h"

#include "testsupport/ReferencePython.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Writes through the program's buffer into a temporary file and hands back
// the bytes.
template <class Write>
std::vector<char> recordBytes(Write write)
{
    FILE* file = std::tmpfile();
    {
        IOWriteBuffer buffer(file, 1024);
        write(buffer);
        EXPECT_TRUE(buffer.flush());
    }
    std::fseek(file, 0, SEEK_END);
    std::vector<char> bytes(size_t(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

// Reads the constraint back from the first `length` bytes.
bool readBack(const std::vector<char>& bytes, size_t length, TrackerConstraint& out)
{
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, length, file);
    std::fflush(file);
    IOReadBuffer buffer(file, int64_t(length), 0);
    const bool ok = out.read(buffer);
    const bool failed = buffer.failed();
    std::fclose(file);
    return ok && !failed;
}

TrackerConstraint sample()
{
    TrackerConstraint c;
    c.name_ = "Floor";
    c.active_ = false;
    c.type_ = TrackerConstraint::LINE;
    for (int i = 0; i < 3; ++i)
        c.addTracker(UniqueId::createRandom());
    return c;
}

} // namespace

TEST(TrackerConstraint, RequiredTrackersAndUsability)
{
    struct Case {
        int type;
        int required;
        const char* name;
    };
    for (const Case& c : {Case{0, 1, "Point"}, Case{1, 2, "Line"}, Case{2, 3, "Plane"}, Case{7, 0, "Unknown"}}) {
        TrackerConstraint constraint;
        constraint.type_ = c.type;
        EXPECT_EQ(constraint.getNumRequiredTrackers(), c.required) << c.name;
        EXPECT_EQ(TrackerConstraint::typeName(c.type), c.name);
    }
    // A plane with exactly three trackers is not usable; with four it is.
    TrackerConstraint plane;
    plane.trackerIndices_ = {0, 1, 2};
    EXPECT_FALSE(plane.isUsable());
    plane.trackerIndices_.push_back(3);
    EXPECT_TRUE(plane.isUsable());
    // An unknown type never is, whatever it holds.
    plane.type_ = 9;
    EXPECT_FALSE(plane.isUsable());
}

TEST(TrackerConstraint, DefaultsAndTrackerList)
{
    TrackerConstraint c;
    EXPECT_EQ(c.name_, "Unnamed");
    EXPECT_TRUE(c.active_);
    EXPECT_EQ(c.type_, TrackerConstraint::PLANE);
    EXPECT_FALSE(c.targetPlane_.isSet());
    const UniqueId a = UniqueId::createRandom(), b = UniqueId::createRandom();
    c.addTracker(a);
    c.addTracker(b);
    c.addTracker(a);
    EXPECT_EQ(c.trackerIds_, (std::vector<UniqueId>{a, b}));
    EXPECT_TRUE(c.removeTracker(a));
    EXPECT_FALSE(c.removeTracker(a));
    EXPECT_EQ(c.trackerIds_, (std::vector<UniqueId>{b}));
}

TEST(TrackerConstraint, RecordRoundTripsAndCopiesAreDeep)
{
    const TrackerConstraint original = sample();
    const auto bytes = recordBytes([&](IOWriteBuffer& b) { original.write(b); });
    TrackerConstraint back;
    ASSERT_TRUE(readBack(bytes, bytes.size(), back));
    EXPECT_EQ(back.getId(), original.getId());
    EXPECT_EQ(back.name_, "Floor");
    EXPECT_FALSE(back.active_);
    EXPECT_EQ(back.type_, TrackerConstraint::LINE);
    EXPECT_EQ(back.trackerIds_, original.trackerIds_);

    TrackerConstraint copy(original);
    copy.trackerIds_.clear();
    EXPECT_EQ(original.trackerIds_.size(), 3u);
    EXPECT_EQ(copy.getId(), original.getId());
}

TEST(TrackerConstraint, DamagedRecordsChangeNothing)
{
    const TrackerConstraint original = sample();
    const auto bytes = recordBytes([&](IOWriteBuffer& b) { original.write(b); });
    // Every truncation fails and leaves the constraint as it was.
    for (size_t length = 0; length < bytes.size(); ++length) {
        TrackerConstraint target;
        const UniqueId id = target.getId();
        EXPECT_FALSE(readBack(bytes, length, target)) << length;
        EXPECT_EQ(target.getId(), id);
        EXPECT_EQ(target.name_, "Unnamed");
        EXPECT_TRUE(target.trackerIds_.empty());
    }
    // A count far beyond the bytes left is refused before anything is
    // allocated.
    const auto huge = recordBytes([&](IOWriteBuffer& b) {
        b.putInt(1);
        b.putUniqueId(UniqueId::createRandom());
        b.putString("x");
        b.putBool(true);
        b.putInt(2);
        b.putInt(2000000000);
    });
    TrackerConstraint target;
    EXPECT_FALSE(readBack(huge, huge.size(), target));
    EXPECT_TRUE(target.trackerIds_.empty());
}

// An independent codec of the record, written from its field list with
// Python's struct: it reads what we write, and we read what it writes.
TEST(TrackerConstraint, RecordMatchesAnIndependentCodec)
{
    const QString python = ReferencePython::find();
    if (python.isEmpty())
        GTEST_SKIP() << "no Python";
    const TrackerConstraint original = sample();
    const auto bytes = recordBytes([&](IOWriteBuffer& b) { original.write(b); });
    const char* script = R"(
import struct, sys
data = bytes.fromhex(sys.stdin.read().strip())
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from(fmt, data, pos)[0]
    pos += struct.calcsize(fmt)
    return v
def text():
    global pos
    n = take('<i')
    s = data[pos:pos + n].decode('latin-1')
    pos += n
    return s
version = take('<i'); ident = text(); name = text(); active = take('<?'); kind = take('<i'); n = take('<i')
ids = [text() for _ in range(n)]
assert pos == len(data), 'trailing bytes'
print(version, ident, name, int(active), kind, n, ' '.join(ids))
def put_text(s):
    b = s.encode('latin-1')
    return struct.pack('<i', len(b)) + b
out = struct.pack('<i', 1) + put_text(ident) + put_text('Wall') + struct.pack('<?i', True, 0)
out += struct.pack('<i', 2) + put_text(ids[2]) + put_text(ids[0])
print(out.hex())
)";
    QByteArray hex = QByteArray(bytes.data(), int(bytes.size())).toHex();
    const auto result = ReferencePython::run(python, {"-c", script}, 60000, hex);
    ASSERT_TRUE(result.succeeded()) << result.err;
    const auto lines = QString::fromStdString(result.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    std::string expected = "1 " + original.getIdString() + " Floor 0 1 3";
    for (const UniqueId& id : original.trackerIds_)
        expected += " " + id.toString();
    EXPECT_EQ(lines[0].toStdString(), expected);

    const QByteArray written = QByteArray::fromHex(lines[1].toLatin1());
    TrackerConstraint back;
    ASSERT_TRUE(readBack(std::vector<char>(written.begin(), written.end()), size_t(written.size()), back));
    EXPECT_EQ(back.getId(), original.getId());
    EXPECT_EQ(back.name_, "Wall");
    EXPECT_TRUE(back.active_);
    EXPECT_EQ(back.type_, TrackerConstraint::POINT);
    EXPECT_EQ(back.trackerIds_, (std::vector<UniqueId>{original.trackerIds_[2], original.trackerIds_[0]}));
}
