// The binary record of lens models: the payload behind a fixed text line is
// read as a lens model. Reads must stay inside the data and never let a
// count size an allocation the data cannot back; a refused record leaves a
// default lens; a lens that reads must map points, size its images with
// loops that end, and write a record that reads back the same.

#include "FuzzSupport.h"

#include "geometry/LensModel.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "#LensModelRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool readLens(const std::string& path, LensModel& lens)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return lens.read(reader.buffer());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/record.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;

    LensModel lens;
    if (!readLens(path, lens)) {
        const LensModel fresh;
        if (lens.name_ != fresh.name_ || lens.model_ != fresh.model_ || lens.lowOrder_.numKeys(0) != 0 ||
            lens.squeeze_ != 1.0)
            kvfuzz::fail("a refused lens record left a lens that is not the default");
        return 0;
    }
    if (!(lens.squeeze_ > 0.0) || !std::isfinite(lens.invSqueeze_))
        kvfuzz::fail("a lens was read with a squeeze that is not a positive number");
    if (lens.outputExtents_.isDefined() || lens.inverseOutputExtents_.isDefined())
        kvfuzz::fail("a lens was read with its stored sizes in the caches");

    const IntRectangle r(0, 63, 0, 47);
    for (const Point2 p : {Point2(0, 0), Point2(31.5, 20), Point2(63, 47)}) {
        (void)lens.undistortPosition(1, 35, r, p, p);
        (void)lens.distortPosition(1, 35, r, p, p);
    }
    for (const IntRectangle e : {lens.getOutputExtents(nullptr, r), lens.getInverseOutputExtents(nullptr, r)}) {
        if (e.xmin != 0 || e.ymin != 0 || e.xmax > 3 * 64 - 1 || e.ymax > 3 * 48 - 1 || e.xmax < 0 || e.ymax < 0)
            kvfuzz::fail("a lens sized its image outside one to three times the input");
    }

    IOWriteBuffer out(nullptr, 4096);
    lens.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return 0;
    LensModel back;
    if (!readLens(again, back))
        kvfuzz::fail("a written lens record does not read back");
    if (back.name_ != lens.name_ || back.model_ != lens.model_ || back.squeeze_ != lens.squeeze_ ||
        back.lowOrder_.numKeys(0) != lens.lowOrder_.numKeys(0) ||
        back.relCentre_.numKeys(0) != lens.relCentre_.numKeys(0) ||
        back.zoomRing_.numKeys(0) != lens.zoomRing_.numKeys(0))
        kvfuzz::fail("a written lens record reads back as another lens");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    LensModel plain;
    IOWriteBuffer plainOut(nullptr, 4096);
    plain.write(plainOut);
    seeds.push_back(bytesOf(plainOut));

    LensModel keyed;
    keyed.name_ = "Zoom";
    keyed.setModel(LensModel::MODEL_COOKE_CXX_);
    keyed.setConstant(false);
    keyed.setSqueeze(2.0);
    keyed.setCentre(25, Point2(0.49, 0.51));
    keyed.setLowOrder(25, -0.04f);
    keyed.setLowOrder(40, 0.02f);
    keyed.setHighOrder(25, 0.01f);
    keyed.setObjectToImage(3, 2.5f);
    keyed.setZoomRing(3, 18.0f);
    keyed.setZoomRing(30, 35.0f);
    (void)keyed.getOutputExtents(nullptr, IntRectangle(0, 99, 0, 99));
    IOWriteBuffer keyedOut(nullptr, 4096);
    keyed.write(keyedOut);
    seeds.push_back(bytesOf(keyedOut));

    // A version-1 record: no estimate flag, bounds or sizes.
    IOWriteBuffer old(nullptr, 4096);
    old.putInt(1);
    old.putString("Old");
    old.putBool(false);
    old.putInt(1);
    old.putBool(true);
    old.putDouble(1.0);
    old.putBool(false);
    keyed.relCentre_.write(old);
    keyed.lowOrder_.write(old);
    keyed.highOrder_.write(old);
    keyed.objectToImage_.write(old);
    keyed.zoomRing_.write(old);
    seeds.push_back(bytesOf(old));
}
