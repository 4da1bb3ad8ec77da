// The binary records of rigid transforms (versions 1 to 3), non-rigid
// transforms and corner pins: the payload behind a fixed text line is read
// as each of them. Reads must stay inside the data and never size an
// allocation the data cannot back; a refused record leaves the object empty
// (the identity, or the default pin); the getters and key searches of
// whatever was read must end; a record that reads is written and must read
// again with the same keys.

#include "FuzzSupport.h"

#include "geometry/CornerPin.h"
#include "geometry/NonRigidTransform.h"
#include "geometry/RigidTransform.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <string>
#include <vector>

namespace {

const char kHeader[] = "#TransformRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

template <class Reader>
bool readWith(const std::string& path, Reader read)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return read(reader.buffer());
}

// Writes `object` and reads it back into `back`.
template <class T>
bool writeAndRead(const T& object, T& back)
{
    IOWriteBuffer out(nullptr, 4096);
    object.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return true;
    return readWith(again, [&](IOReadBuffer& in) { return back.read(in); });
}

template <class T>
void probeTransform(const T& t)
{
    for (double f : {-1e9, -1.0, 0.0, 2.5, 1e9}) {
        (void)t.getTranslation(f);
        (void)t.getRotationQuaternion(f);
        (void)t.getMatrix(f, true);
        (void)t.getKeyFlags(f, 7);
    }
    int previous = 0, next = 0;
    (void)t.findSurroundingKeys(3, ~0u, previous, next, 7);
    std::vector<int> frames;
    t.getKeyFrames(-2000000000, 2000000000, frames, ~0u, 7);
}

void rigid(const std::string& path)
{
    RigidTransform t;
    const bool ok = readWith(path, [&](IOReadBuffer& in) { return t.read(in); });
    if (!ok && !t.isIdentity())
        kvfuzz::fail("a refused rigid transform record is not the identity");
    if (t.translateParam().numCurves() != 3 || t.scaleParam().numCurves() != 1)
        kvfuzz::fail("a rigid transform channel lost its components");
    probeTransform(t);
    (void)t.getLookatDistance(1.0);
    if (!ok)
        return;
    RigidTransform back;
    if (!writeAndRead(t, back))
        kvfuzz::fail("a written rigid transform does not read back");
    if (back.getNumKeys(7) != t.getNumKeys(7) || back.isIdentity() != t.isIdentity())
        kvfuzz::fail("a written rigid transform reads back with other keys");
}

void nonRigid(const std::string& path)
{
    NonRigidTransform t;
    const bool ok = readWith(path, [&](IOReadBuffer& in) { return t.read(in); });
    if (!ok && !t.isIdentity())
        kvfuzz::fail("a refused non-rigid transform record is not the identity");
    probeTransform(t);
    (void)t.getScale(1.0);
    if (!ok)
        return;
    NonRigidTransform back;
    if (!writeAndRead(t, back))
        kvfuzz::fail("a written non-rigid transform does not read back");
    if (back.isIdentity() != t.isIdentity())
        kvfuzz::fail("a written non-rigid transform reads back changed");
}

void cornerPin(const std::string& path)
{
    CornerPin pin;
    const bool ok = readWith(path, [&](IOReadBuffer& in) { return pin.read(in); });
    for (float f : {-1e9f, 0.0f, 7.5f})
        (void)pin.getHomography(f);
    (void)pin.getInPoint();
    (void)pin.getOutPoint();
    if (!ok) {
        if (pin.base(1).x != 1.0 || pin.base(1).y != 1.0)
            kvfuzz::fail("a refused corner pin record is not the default pin");
        return;
    }
    CornerPin back;
    if (!writeAndRead(pin, back))
        kvfuzz::fail("a written corner pin does not read back");
    for (int i = 0; i < 4; ++i)
        if (back.cornerParam(i).numKeys(0) != pin.cornerParam(i).numKeys(0))
            kvfuzz::fail("a written corner pin reads back with other keys");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/record.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;
    rigid(path);
    nonRigid(path);
    cornerPin(path);
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    RigidTransform rigid;
    rigid.setTranslation(1.0, Vector3(1, 2, 3), 4, true);
    rigid.setRotation(6.0, Vector3(10, 20, 30), 8, false);
    rigid.setBaseScale(2.0);
    IOWriteBuffer rigidOut(nullptr, 4096);
    rigid.write(rigidOut);
    seeds.push_back(bytesOf(rigidOut));

    IOWriteBuffer oldOut(nullptr, 4096);
    oldOut.putInt(1);
    oldOut.putBool(false);
    rigid.translateParam().write(oldOut);
    rigid.rotateParam().write(oldOut);
    rigid.scaleParam().write(oldOut);
    seeds.push_back(bytesOf(oldOut));

    NonRigidTransform nonRigid;
    nonRigid.setScale(2.0, Vector3(1, 2, 3), 2, true);
    IOWriteBuffer nonRigidOut(nullptr, 4096);
    nonRigid.write(nonRigidOut);
    seeds.push_back(bytesOf(nonRigidOut));

    CornerPin pin;
    pin.setCorner(2, Point2(4, 5), 3.0f, true);
    IOWriteBuffer pinOut(nullptr, 4096);
    pin.write(pinOut);
    seeds.push_back(bytesOf(pinOut));
}
