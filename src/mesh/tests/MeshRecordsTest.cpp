#include "mesh/MeshObjectBone.h"
#include "geometry/Camera.h"
#include "geometry/LensModel.h"
#include "mesh/MeshObjectVertex.h"

#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A payload written with IOWriteBuffer into a scratch file, its raw bytes
// for checking the layout by hand, and a reader over it.
class Scratch
{
public:
    Scratch()
        : file_(std::tmpfile())
    {
    }
    ~Scratch()
    {
        reader_.reset();
        if (file_)
            std::fclose(file_);
    }

    void write(const std::function<void(IOWriteBuffer&)>& fill)
    {
        reader_.reset();
        ASSERT_EQ(ftruncate(fileno(file_), 0), 0);
        std::rewind(file_);
        IOWriteBuffer buffer(file_, 4096);
        fill(buffer);
        ASSERT_TRUE(buffer.flush());
        std::fflush(file_);
        bytes_.assign(buffer.data(), buffer.data() + buffer.size());
    }

    void writeBytes(const std::vector<unsigned char>& bytes)
    {
        reader_.reset();
        ASSERT_EQ(ftruncate(fileno(file_), 0), 0);
        std::rewind(file_);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), file_);
        std::fflush(file_);
        bytes_ = bytes;
    }

    IOReadBuffer& read()
    {
        reader_ = std::make_unique<IOReadBuffer>(file_, int64_t(bytes_.size()), 0);
        return *reader_;
    }

    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    FILE* file_;
    std::vector<unsigned char> bytes_;
    std::unique_ptr<IOReadBuffer> reader_;
};

int32_t intAt(const std::vector<unsigned char>& b, size_t at)
{
    int32_t v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

float floatAt(const std::vector<unsigned char>& b, size_t at)
{
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}

double doubleAt(const std::vector<unsigned char>& b, size_t at)
{
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
}

std::string stringAt(const std::vector<unsigned char>& b, size_t at)
{
    const int32_t n = intAt(b, at);
    return std::string(reinterpret_cast<const char*>(&b[at + 4]), size_t(n));
}

UniqueId someId()
{
    UniqueId id;
    id.setFromString("0123abcd-4567-89ef-0123-456789abcdef");
    return id;
}

TEST(MeshObjectVertexTest, PinLayoutAndVersions)
{
    Scratch scratch;
    MeshObjectVertex::Pin pin;
    EXPECT_EQ(pin.frame, -1);
    EXPECT_TRUE(pin.viewId.isNil());
    pin.frame = 42;
    pin.position = {12.5, -3.25};
    pin.viewId = someId();
    scratch.write([&](IOWriteBuffer& b) { pin.write(b); });
    const std::vector<unsigned char> bytes = scratch.bytes();
    ASSERT_EQ(bytes.size(), 4u + 36 + 4 + 8);
    EXPECT_EQ(stringAt(bytes, 0), "0123abcd-4567-89ef-0123-456789abcdef");
    EXPECT_EQ(intAt(bytes, 40), 42);
    EXPECT_EQ(floatAt(bytes, 44), 12.5f);
    EXPECT_EQ(floatAt(bytes, 48), -3.25f);

    MeshObjectVertex::Pin back;
    ASSERT_TRUE(back.read(scratch.read(), 10));
    EXPECT_EQ(back.viewId, pin.viewId);
    EXPECT_EQ(back.frame, 42);
    EXPECT_EQ(back.position, pin.position);

    // Version 9: frame and position only; the id stays nil.
    scratch.write([&](IOWriteBuffer& b) {
        b.putInt(7);
        b.putPoint2(1.0, 2.0);
    });
    MeshObjectVertex::Pin old;
    ASSERT_TRUE(old.read(scratch.read(), 9));
    EXPECT_TRUE(old.viewId.isNil());
    EXPECT_EQ(old.frame, 7);
    EXPECT_EQ(old.position, Point2(1, 2));

    // Truncated: refused, the pin unchanged.
    std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + 42);
    scratch.writeBytes(cut);
    MeshObjectVertex::Pin kept = pin;
    EXPECT_FALSE(kept.read(scratch.read(), 10));
    EXPECT_EQ(kept.frame, 42);
}

// A pin moves where the lens's own inverse mapping sends it, at the pin's
// frame and the camera's focal length there in millimetres.
TEST(MeshObjectVertexTest, PinUndistortsThroughTheLensAtItsFrame)
{
    Camera camera;
    camera.setFocalLength(7.0, 50.0f, Camera::FOCAL_MM, 2);
    camera.setFocalLength(9.0, 85.0f, Camera::FOCAL_MM, 2);
    LensModel lens;
    lens.setLowOrder(camera.getFocalLength(9.0, Camera::FOCAL_MM), 0.2f);
    const IntRectangle distorted(0, 1919, 0, 1079);
    const IntRectangle undistorted(-40, 1959, -20, 1099);

    MeshObjectVertex::Pin pin;
    pin.frame = 9;
    pin.position = Point2(100.0f, 900.0f);
    const Point2 expected = lens.inverseTransformPoint(
        9.0, camera.getFocalLength(9.0, Camera::FOCAL_MM), undistorted, distorted, Point2(100.0f, 900.0f));
    pin.undistort(camera, lens, undistorted, distorted);
    EXPECT_FLOAT_EQ(pin.position.x, expected.x);
    EXPECT_FLOAT_EQ(pin.position.y, expected.y);
    EXPECT_GT(std::fabs(pin.position.x - 100.0f) + std::fabs(pin.position.y - 900.0f), 1.0f)
        << "the lens distorts, so the pin moves";

    // Without distortion a pin keeps its place up to the windows' offset.
    MeshObjectVertex::Pin still;
    still.frame = 7;
    still.position = Point2(960.0f, 540.0f);
    still.undistort(camera, LensModel(), distorted, distorted);
    EXPECT_NEAR(still.position.x, 960.0f, 1e-3f);
    EXPECT_NEAR(still.position.y, 540.0f, 1e-3f);
}

TEST(MeshObjectVertexTest, LinkLayoutVersionsAndRefusals)
{
    Scratch scratch;
    MeshObjectVertex::Link link;
    link.id = someId();
    link.kind = 2;
    link.index[0] = 5;
    link.index[1] = 9;
    link.index[2] = -1;
    scratch.write([&](IOWriteBuffer& b) { link.write(b); });
    const std::vector<unsigned char> bytes = scratch.bytes();
    ASSERT_EQ(bytes.size(), 4u + 40 + 4 + 12);
    EXPECT_EQ(intAt(bytes, 0), 1);
    EXPECT_EQ(stringAt(bytes, 4), "0123abcd-4567-89ef-0123-456789abcdef");
    EXPECT_EQ(intAt(bytes, 44), 2);
    EXPECT_EQ(intAt(bytes, 48), 5);
    EXPECT_EQ(intAt(bytes, 52), 9);
    EXPECT_EQ(intAt(bytes, 56), -1);

    MeshObjectVertex::Link back;
    ASSERT_TRUE(back.read(scratch.read(), 14));
    EXPECT_EQ(back.id, link.id);
    EXPECT_EQ(back.kind, 2);
    EXPECT_EQ(back.index[1], 9);

    // Older vertex data carry no link and read nothing.
    MeshObjectVertex::Link old = link;
    IOReadBuffer& reader = scratch.read();
    ASSERT_TRUE(old.read(reader, 13));
    EXPECT_EQ(reader.position(), 0);
    EXPECT_TRUE(old.id.isNil());
    EXPECT_EQ(old.kind, 0);
    EXPECT_EQ(old.index[0], -1);
    EXPECT_EQ(old.index[2], -1);

    // A newer record format is refused rather than misread.
    std::vector<unsigned char> newer = bytes;
    newer[0] = 2;
    scratch.writeBytes(newer);
    MeshObjectVertex::Link refused = link;
    EXPECT_FALSE(refused.read(scratch.read(), 14));
    EXPECT_EQ(refused.kind, 2);
    // Truncated.
    scratch.writeBytes(std::vector<unsigned char>(bytes.begin(), bytes.end() - 2));
    EXPECT_FALSE(refused.read(scratch.read(), 14));
    EXPECT_EQ(refused.index[2], -1);
    EXPECT_EQ(refused.id, link.id);
}

TEST(MeshObjectVertexTest, LinkFollowsVertexRemoval)
{
    struct Case
    {
        int kind;
        int removed;
        bool cleared;
        int expected[3];
    };
    const Case cases[] = {
        {2, 5, true, {5, 9, 3}},   // refers to the removed vertex
        {2, 4, false, {4, 8, 3}},  // indices above move down
        {2, 10, false, {5, 9, 3}}, // nothing above
        {0, 5, false, {5, 8, 3}},  // kinds 0 and 4 never clear
        {4, 3, false, {4, 8, 3}},
    };
    for (const Case& c : cases) {
        MeshObjectVertex::Link link;
        link.id = someId();
        link.kind = c.kind;
        link.index[0] = 5;
        link.index[1] = 9;
        link.index[2] = 3;
        link.vertexRemoved(c.removed);
        EXPECT_EQ(link.id.isNil(), c.cleared) << c.kind << " " << c.removed;
        if (c.cleared) {
            EXPECT_EQ(link.kind, 0);
        } else {
            EXPECT_EQ(link.kind, c.kind);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(link.index[i], c.expected[i]) << c.kind << " " << c.removed;
        }
    }
}

TEST(MeshObjectBoneTest, IndexedPointRecord)
{
    Scratch scratch;
    const MeshObjectBone::IndexedPoint fresh;
    scratch.write([&](IOWriteBuffer& b) { fresh.write(b); });
    ASSERT_EQ(scratch.bytes().size(), 4u + 24);
    EXPECT_EQ(intAt(scratch.bytes(), 0), -1);
    EXPECT_EQ(doubleAt(scratch.bytes(), 4), 0.0);

    MeshObjectBone::IndexedPoint p;
    p.index = 17;
    p.point = {1.5, -2.25, 1e-300};
    scratch.write([&](IOWriteBuffer& b) { p.write(b); });
    EXPECT_EQ(doubleAt(scratch.bytes(), 12), -2.25);
    MeshObjectBone::IndexedPoint back;
    ASSERT_TRUE(back.read(scratch.read()));
    EXPECT_EQ(back.index, 17);
    EXPECT_EQ(back.point, p.point);
    scratch.writeBytes(std::vector<unsigned char>(scratch.bytes().begin(), scratch.bytes().begin() + 20));
    MeshObjectBone::IndexedPoint kept;
    EXPECT_FALSE(kept.read(scratch.read()));
    EXPECT_EQ(kept.index, -1);
}

TEST(MeshObjectBoneTest, RotationKeys)
{
    MeshObjectBone bone;
    EXPECT_FALSE(bone.isRotationKey(3));
    bone.setRotationKey(3, {10, -20, 30}, 2);
    EXPECT_TRUE(bone.isRotationKey(3));
    EXPECT_TRUE(bone.isRotationKey(3.00005)); // within the key tolerance
    EXPECT_TRUE(bone.hasOnlyRotationKey(3));
    EXPECT_FALSE(bone.hasOnlyRotationKey(4));
    Point3Param value;
    ASSERT_TRUE(bone.rotation_.getValue(3, value));
    EXPECT_EQ(value, Point3Param(10, -20, 30));
    bone.setRotationKey(8, {0, 0, 90}, 2);
    EXPECT_FALSE(bone.hasOnlyRotationKey(3));
    bone.removeRotationKey(3);
    EXPECT_FALSE(bone.isRotationKey(3));
    EXPECT_TRUE(bone.hasOnlyRotationKey(8));
    bone.setRotationKey(1, {1, 2, 3}, 2);
    bone.removeRotationKey(-1);
    EXPECT_EQ(bone.rotation_.numKeys(0), 0);
    EXPECT_EQ(bone.rotation_.numKeys(2), 0);
    bone.setRotationRange(2, 40);
    EXPECT_EQ(bone.rotation_.inPoint(), 2);
    EXPECT_EQ(bone.rotation_.outPoint(), 40);
}

} // namespace
