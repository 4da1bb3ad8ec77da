// The binary records of curves and animated parameters: the payload behind a
// fixed text line is read as a Bezier curve record, as a key curve record of
// data-file versions 0 and 1, and as the animated-parameter record of
// several parameter kinds. Reads must stay inside the data, never let a
// count size an allocation the data cannot back, and leave curves whose
// lookups end; a record that reads back is written and must read again the
// same.

#include "FuzzSupport.h"

#include "geometry/BezierAnimParamType.h"
#include "geometry/BezierCurve1D.h"
#include "geometry/BezierParam.h"
#include "geometry/BezierPointParam.h"
#include "geometry/FloatParam.h"
#include "geometry/Point2Param.h"
#include "geometry/RGBParam.h"
#include "utils/DataFileReader.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/UniqueId.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const char kHeader[] = "#AnimParamRecord\n";

std::string bytesOf(const IOWriteBuffer& out)
{
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Lookups over and around the keys of a curve; each must end.
void probe(const BezierParam& curve)
{
    for (double t : {-1e9, -1.0, 0.0, 0.5, 3.25, 1e9})
        (void)curve.valueAt(t);
    BezierCurve1D asFunction(curve.points());
    float value = 0.0f;
    for (float x : {-5.0f, 0.0f, 0.25f, 7.0f})
        (void)asFunction.evaluate(x, value);
}

template <class Reader>
bool readWith(const std::string& path, Reader read)
{
    DataFileReader reader;
    if (!reader.open(path, kHeader))
        kvfuzz::fail("the fixed header line was refused");
    return read(reader.buffer());
}

template <class T>
void animated(const std::string& path)
{
    BezierAnimParamType<T> anim;
    const bool ok = readWith(path, [&](IOReadBuffer& in) { return anim.read(in); });
    if (anim.numCurves() != T().numComponents())
        kvfuzz::fail("an animated parameter holds curves its kind does not have");
    if (!ok)
        return;
    for (unsigned i = 0; i < anim.numCurves(); ++i)
        probe(anim.curve(i));
    (void)anim.evaluate(2.5);

    IOWriteBuffer out(nullptr, 4096);
    anim.write(out);
    const std::string again = kvfuzz::setUp() + "/again.dat";
    if (!kvfuzz::writeFile(again, kHeader + bytesOf(out)))
        return;
    BezierAnimParamType<T> back;
    if (!readWith(again, [&](IOReadBuffer& in) { return back.read(in); }))
        kvfuzz::fail("a written animated parameter does not read back");
    for (unsigned i = 0; i < anim.numCurves(); ++i) {
        if (back.numKeys(i) != anim.numKeys(i))
            kvfuzz::fail("a written animated parameter reads back with other keys");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kvfuzz::setUp() + "/record.dat";
    if (!kvfuzz::writeFile(path, kHeader + kvfuzz::text(data, size)))
        return 0;

    BezierCurve1D curve;
    if (readWith(path, [&](IOReadBuffer& in) { return curve.read(in); })) {
        float value = 0.0f;
        for (float x : {-1.0f, 0.0f, 0.5f, 100.0f})
            (void)curve.evaluate(x, value);
        IOWriteBuffer out(nullptr, 4096);
        curve.write(out);
        const std::string again = kvfuzz::setUp() + "/again.dat";
        BezierCurve1D back;
        if (kvfuzz::writeFile(again, kHeader + bytesOf(out)) &&
            (!readWith(again, [&](IOReadBuffer& in) { return back.read(in); }) || back.size() != curve.size()))
            kvfuzz::fail("a written curve does not read back");
    }

    for (int version : {0, 1}) {
        BezierParam key;
        if (readWith(path, [&](IOReadBuffer& in) { return key.read(in, version); }))
            probe(key);
    }

    animated<FloatParam>(path);
    animated<RGBParam>(path);
    animated<Point2Param>(path);
    animated<BezierPointParam>(path);
    return 0;
}

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    UniqueId id;
    id.setFromString("8c1f2a90-5b7e-4d3c-9a61-0e2f4b8d7c31");

    BezierAnimParamType<RGBParam> colour;
    colour.setId(id);
    colour.setKey(1, RGBParam(0.1, 0.2, 0.3), 2, 0);
    colour.setKey(12, RGBParam(0.9, 0.5, 0.0), 8, 0);
    colour.curve(1).setInterpMode(1);
    colour.setRange(0, 24);
    IOWriteBuffer animOut(nullptr, 4096);
    colour.write(animOut);
    seeds.push_back(bytesOf(animOut));

    BezierAnimParamType<FloatParam> single;
    single.setId(id);
    for (double t : {0.0, 4.0, 9.5})
        single.setValue(t, FloatParam(t * 0.5));
    IOWriteBuffer singleOut(nullptr, 4096);
    single.write(singleOut);
    seeds.push_back(bytesOf(singleOut));

    BezierCurve1D curve(std::vector<Point2>{Point2(0, 0), Point2(2, 3), Point2(5, 1)});
    curve.setEndExtrapolation(1);
    IOWriteBuffer curveOut(nullptr, 4096);
    curve.write(curveOut);
    seeds.push_back(bytesOf(curveOut));

    BezierParam key(std::vector<Point2>{Point2(1, 1), Point2(3, 2)});
    IOWriteBuffer keyOut(nullptr, 4096);
    key.write(keyOut);
    seeds.push_back(bytesOf(keyOut));
}
