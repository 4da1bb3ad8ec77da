// The colour corrector's "lut" element as the program reads it from clips,
// projects and trees. What reads must keep its stage flags equal to the
// stage tests, change no colour while it says it has no effect, map any
// colour (also out-of-range and non-finite ones) without failing, and write
// an element that reads again.

#include "FuzzSupport.h"

#include "colour/ColourCorrector.h"
#include "utils/XMLDocument.h"
#include "utils/XMLElement.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <memory>
#include <string>

namespace {

std::string elementText(const ColourCorrector& cc)
{
    std::unique_ptr<XMLElement> element(cc.getXML());
    QByteArray bytes;
    QString error;
    if (!xmlToByteArray(*element, bytes, error))
        return {};
    return bytes.toStdString();
}

BezierCurve1D curve(double y0, double y1)
{
    BezierCurve::Point a, b;
    a.anchor_ = Point2(0.0, y0);
    b.anchor_ = Point2(1.0, y1);
    b.inHandle_ = Point2(-0.3, 0.1);
    return BezierCurve1D(std::vector<BezierCurve::Point> {a, b});
}

} // namespace

void kvFuzzGeneratedSeeds(std::vector<std::string>& seeds)
{
    ColourCorrector plain;
    seeds.push_back(elementText(plain));

    ColourCorrector busy;
    busy.setName("busy");
    busy.setRangeCurve(ColourCorrector::RANGE_MID, curve(0.2, 0.6));
    busy.setSwapComponents(3, 8, 4);
    busy.setHistInputRange(ColourCorrector::HIST_LUMINANCE, 0.1f, 0.9f);
    busy.setHistOutputRange(ColourCorrector::HIST_GREEN, 0.05f, 0.95f);
    const float m[9] = {1.1f, 0.0f, 0.1f, 0.0f, 0.9f, 0.0f, 0.05f, 0.0f, 1.0f};
    busy.setMatrix(ColourCorrector::HIGH, m);
    busy.setRotateHue(ColourCorrector::LOW, 25.0f);
    busy.setTintLevel(ColourCorrector::MID, 0.4f);
    busy.setTemperature(ColourCorrector::MASTER, 0.1f);
    busy.setGamma(ColourCorrector::LOW, 1.3f);
    busy.setLumCurve(ColourCorrector::MASTER, curve(0.05, 0.95));
    busy.setRedCurve(ColourCorrector::HIGH, curve(0.0, 0.8));
    busy.setCurveEnabled(ColourCorrector::MID, false);
    seeds.push_back(elementText(busy));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvfuzz::setUp();
    const std::unique_ptr<XMLElement> root = kvfuzz::xmlRoot(kvfuzz::text(data, size));
    if (!root)
        return 0;
    ColourCorrector cc;
    if (!cc.setXML(root.get()))
        return 0;
    if (cc.genericFlag() != cc.isGenericActive() || cc.matrixFlag() != cc.isMatrixActive()
        || cc.tintFlag() != cc.isTintActive() || cc.curveFlag() != cc.isCurveActive()
        || cc.swapFlag() != cc.isSwapActive() || cc.histogramFlag() != cc.isHistogramActive())
        kvfuzz::fail("a stage flag differs from its test after reading");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, 0.3f, 1.0f, -0.5f, 2.5f, nan, inf, -inf, 1e30f};
    for (float r : values)
        for (float g : {0.0f, 0.6f, nan})
            for (float b : {0.2f, 1.0f, -inf}) {
                float cr = r, cg = g, cb = b;
                cc.lookup(cr, cg, cb);
            }
    if (!cc.hasEffect()) {
        float r = 0.25f, g = 0.5f, b = 0.75f;
        cc.lookup(r, g, b);
        if (r != 0.25f || g != 0.5f || b != 0.75f)
            kvfuzz::fail("a corrector without effect changed a colour");
    }

    std::unique_ptr<XMLElement> written(cc.getXML());
    ColourCorrector back;
    if (!back.setXML(written.get()))
        kvfuzz::fail("a corrector's element does not read back");
    return 0;
}
