// The binary record of the planar outline curve: the payload behind a fixed
// text line is read as an outline. Reads must stay inside the data, a failed
// read must leave the curve as it was, and a record that reads must write one
// that reads again the same.

#include "FuzzSupport.h"

#include "geometry/BezierCurve2D.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"

#include <string>
#include <vector>

namespace {

const char kHeader[] = "#OutlineRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool readInto(const std::string& path, BezierCurve2D& curve)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return curve.read(reader.buffer());
}

BezierCurve2D sample()
{
    BezierCurve2D c;
    c.addPoint(Point2(0, 0));
    c.addPoint(Point2(10, 0));
    c.addPoint(Point2(10, 10));
    c.point(1).outHandle_ = Point2(2, 1);
    c.setClosed(true);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/record.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;

    BezierCurve2D curve = sample();
    if (!readInto(path, curve)) {
        if (curve != sample())
            kvfuzz::fail("a failed read changed the curve");
        return 0;
    }
    for (double x : {-2.0, 0.5, 1.5, 1e6})
        (void)curve.evaluate(x);
    Point2 at;
    (void)curve.findNearestOnCurve(Point2(3, 4), at);

    IOWriteBuffer out(nullptr, 4096);
    curve.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    BezierCurve2D back;
    if (kvfuzz::writeFile(again, kHeader + bytesOf(out)) && (!readInto(again, back) || back.size() != curve.size() ||
                                                             back.isClosed() != curve.isClosed()))
        kvfuzz::fail("a written outline does not read back");
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    IOWriteBuffer out(nullptr, 4096);
    sample().write(out);
    seeds.push_back(bytesOf(out));
}
