// The binary camera record (versions 1 to 9): the payload behind a fixed
// text line is read as a camera. Reads must stay inside the data and never
// size an allocation the data cannot back; a refused record leaves a
// default camera without keys; the getters, ranges and matrices of whatever
// was read must end; a record that reads is written and must read again
// with the same keys and settings.

#include "FuzzSupport.h"

#include "geometry/Camera.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <string>
#include <vector>

namespace {

const char kHeader[] = "#CameraRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool readCamera(const std::string& path, Camera& camera)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return camera.read(reader.buffer());
}

void probe(const Camera& c)
{
    for (double f : {-1e9, -1.0, 0.0, 2.5, 1e9}) {
        (void)c.getFocalLength(f, Camera::FOCAL_MM);
        (void)c.getProjectionMatrix(f);
        (void)c.getKeyFlags(f, 15);
        (void)c.isKeyFrame(f, 15);
    }
    double lo = 0.0, hi = 0.0;
    c.getFocalLengthRange(lo, hi, Camera::FOCAL_PIXELS);
    int first = 0, last = 0;
    c.getFrameRange(first, last);
    (void)c.hasConstantFocalLength();
    (void)c.getFocalLengthAnimParam(Camera::FOCAL_INCHES);
    (void)focalTypeName(c.focalType_);
    (void)focalStatusName(c.focalStatus_);
    (void)focalLengthUnitsName(c.focalUnits_);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/camera.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;
    Camera camera;
    const bool ok = readCamera(path, camera);
    if (camera.focalLength_.numCurves() != 1)
        kvfuzz::fail("the focal length lost its single curve");
    if (!ok) {
        if (camera.focalLength_.numKeys(0) != 0 || !camera.transform_.isIdentity() || camera.name_ != "Camera01")
            kvfuzz::fail("a refused camera record is not a default camera");
        return 0;
    }
    probe(camera);

    IOWriteBuffer out(nullptr, 4096);
    camera.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return 0;
    Camera back;
    if (!readCamera(again, back))
        kvfuzz::fail("a written camera does not read back");
    if (back.getId() != camera.getId() || back.name_ != camera.name_ ||
        back.focalLength_.numKeys(0) != camera.focalLength_.numKeys(0) ||
        back.transform_.getNumKeys(7) != camera.transform_.getNumKeys(7) || back.extents_ != camera.extents_ ||
        back.rotationConstraint_ != camera.rotationConstraint_)
        kvfuzz::fail("a written camera reads back changed");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    Camera c;
    c.name_ = "Seed";
    c.extents_ = IntRectangle(1920, 1080);
    c.setFocalType(Camera::VARIABLE);
    c.setFocalLength(1.0, 1500.0f, Camera::FOCAL_PIXELS, 2);
    c.setFocalLength(8.0, 1700.0f, Camera::FOCAL_PIXELS, 8);
    c.setTranslation(2.0, Vector3(1, 2, 3), 4, true);
    c.setRotation(5.0, Vector3(10, 20, 30), 2, false);
    IOWriteBuffer out(nullptr, 4096);
    c.write(out);
    seeds.push_back(bytesOf(out));

    // A version 3 record, with the two doubles that version kept.
    IOWriteBuffer old(nullptr, 4096);
    old.putInt(3);
    old.putString("Old");
    old.putBool(false);
    for (int v : {1, 2, 1})
        old.putInt(v);
    old.putFloat(-1.0f);
    old.putFloat(-1.0f);
    for (int v : {0, 719, 0, 575})
        old.putInt(v);
    old.putDouble(25.0);
    old.putDouble(1.0);
    old.putDouble(18.672);
    old.putInt(0);
    c.transform_.write(old);
    c.focalLength_.write(old);
    old.putInt(3);
    old.putInt(7);
    old.putBool(true);
    old.putDouble(0.0);
    old.putDouble(0.0);
    seeds.push_back(bytesOf(old));
}
