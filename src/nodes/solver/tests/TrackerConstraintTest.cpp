#include "nodes/solver/TrackerConstraint.h"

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
