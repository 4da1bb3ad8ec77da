#include "colour/ASCCDLLUT.h"
#include "colour/FilmGradingLUT.h"
#include "testsupport/AssertionCapture.h"
#include "testsupport/ReferencePython.h"
#include "utils/XMLElement.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

namespace {

struct Colour
{
    float r, g, b;
};

Colour apply(const ASCCDLLUT& lut, Colour c)
{
    lut.lookup(c.r, c.g, c.b);
    return c;
}

ASCCDLLUT cdl(float slope, float offset, float power, float saturation, bool asc)
{
    ASCCDLLUT lut;
    for (int c = 0; c < 3; ++c) {
        lut.setSlope(c, slope);
        lut.setOffset(c, offset);
        lut.setPower(c, power);
    }
    lut.setSaturation(saturation);
    lut.setASC(asc);
    return lut;
}

} // namespace

TEST(ASCCDLLUT, DefaultIsIdentityWithinTheUnitRange)
{
    ASCCDLLUT lut;
    EXPECT_EQ(lut.type(), "ASC CDL");
    EXPECT_EQ(lut.getDescription(), "ASC CDL LUT");
    EXPECT_TRUE(lut.isInternal());
    EXPECT_FALSE(lut.hasEffect());
    EXPECT_FALSE(lut.isASC());
    EXPECT_EQ(lut.getLowPivot(), 0.0f);
    EXPECT_EQ(lut.getHighPivot(), 1.0f);
    for (bool asc : {false, true}) {
        lut.setASC(asc);
        const Colour out = apply(lut, {0.25f, 1.5f, -0.2f});
        EXPECT_EQ(out.r, 0.25f) << asc;
        EXPECT_EQ(out.g, 1.0f) << asc;
        EXPECT_EQ(out.b, 0.0f) << asc;
    }
    const float inf = std::numeric_limits<float>::infinity();
    const Colour odd = apply(lut, {std::nanf(""), inf, -inf});
    EXPECT_EQ(odd.r, 0.0f);
    EXPECT_EQ(odd.g, 0.0f) << "input that is not a number is black";
    EXPECT_EQ(odd.b, 0.0f);
}

TEST(ASCCDLLUT, ParameterSetsStayEquivalent)
{
    ASCCDLLUT lut;
    lut.setSlope(0, 2.0f);
    EXPECT_EQ(lut.getGain(0), 2.0f);
    EXPECT_EQ(lut.getLift(0), 0.0f);
    EXPECT_EQ(lut.getGamma(0), 1.0f);
    EXPECT_TRUE(lut.hasEffect());

    ASCCDLLUT offset;
    offset.setOffset(0, 0.1f);
    EXPECT_FLOAT_EQ(offset.getGain(0), 1.1f);
    EXPECT_FLOAT_EQ(offset.getLift(0), 0.1f / 1.1f);
    EXPECT_EQ(offset.getGain(1), 1.0f);

    ASCCDLLUT lift;
    lift.setLift(0, 0.2f);
    EXPECT_FLOAT_EQ(lift.getSlope(0), 0.8f);
    EXPECT_FLOAT_EQ(lift.getOffset(0), 0.2f);
    EXPECT_EQ(lift.getPower(0), 1.0f);
    lift.setGain(0, 2.0f);
    EXPECT_FLOAT_EQ(lift.getSlope(0), 1.6f);
    EXPECT_FLOAT_EQ(lift.getOffset(0), 0.4f);
    lift.setGain(0, -1.0f);
    EXPECT_FLOAT_EQ(lift.getOffset(0), 0.2e-6f) << "gain below 1e-6 converts as 1e-6";

    ASCCDLLUT gamma;
    gamma.setGamma(1, 0.0f);
    EXPECT_EQ(gamma.getGamma(1), 1e-6f);
    EXPECT_FLOAT_EQ(gamma.getPower(1), 1e6f);
    gamma.setGamma(1, 2.0f);
    EXPECT_EQ(gamma.getPower(1), 0.5f);

    // A power of 0 has no finite gamma: the largest one the form keeps.
    ASCCDLLUT flat;
    flat.setPower(2, 0.0f);
    EXPECT_EQ(flat.getGamma(2), 1e6f);
    flat.setLift(2, 0.0f);
    EXPECT_TRUE(std::isfinite(flat.getPower(2)));

    // Saturation alone is an effect; the pivots and the mode are not.
    ASCCDLLUT sat;
    sat.setHighPivot(0.8f);
    sat.setASC(true);
    EXPECT_FALSE(sat.hasEffect());
    sat.setSaturation(0.5f);
    EXPECT_TRUE(sat.hasEffect());
}

TEST(ASCCDLLUT, PivotsStayOrderedInsideTheUnitRange)
{
    ASCCDLLUT lut;
    lut.setHighPivot(0.0005f);
    EXPECT_FLOAT_EQ(lut.getHighPivot(), 0.001f);
    lut.setHighPivot(3.0f);
    EXPECT_EQ(lut.getHighPivot(), 1.0f);
    lut.setLowPivot(2.0f);
    EXPECT_FLOAT_EQ(lut.getLowPivot(), 0.999f);
    lut.setLowPivot(-1.0f);
    EXPECT_EQ(lut.getLowPivot(), 0.0f);
    lut.setLowPivot(std::nanf(""));
    lut.setHighPivot(std::nanf(""));
    EXPECT_EQ(lut.getLowPivot(), 0.0f);
    EXPECT_EQ(lut.getHighPivot(), 1.0f);
}

TEST(ASCCDLLUT, PlainAndLiftGammaGainTransforms)
{
    // Plain CDL: the clamp comes before the power.
    for (float power : {0.5f, 1.0f, 3.0f}) {
        ASCCDLLUT lut = cdl(2.0f, 0.0f, power, 1.0f, true);
        EXPECT_EQ(apply(lut, {0.6f, 0.6f, 0.6f}).r, 1.0f) << power;
    }

    // Lift 0.1 about pivots 0 and 1, and the same grade as slope 0.9,
    // offset 0.1 in the plain form.
    ASCCDLLUT lgg;
    for (int c = 0; c < 3; ++c)
        lgg.setLift(c, 0.1f);
    ASCCDLLUT plain = cdl(0.9f, 0.1f, 1.0f, 1.0f, true);
    struct Case
    {
        float in, out;
    };
    for (const Case& c : {Case {0.0f, 0.1f}, Case {0.5f, 0.55f}, Case {1.0f, 1.0f}}) {
        EXPECT_NEAR(apply(lgg, {c.in, c.in, c.in}).g, c.out, 1e-6) << c.in;
        EXPECT_NEAR(apply(plain, {c.in, c.in, c.in}).g, c.out, 1e-6) << c.in;
    }

    // The lift/gamma/gain pieces: a line of slope 1 - lift below h, the
    // power curve from (h, low) to (e, high), a line of slope gain above e.
    ASCCDLLUT pieces;
    pieces.setLowPivot(0.2f);
    pieces.setHighPivot(0.8f);
    pieces.setLift(0, 0.5f);
    pieces.setGain(0, 0.5f);
    pieces.setGamma(0, 2.0f);
    // h = (0.2 - 0.4) / 0.5 = -0.4, e = (0.8 - 0.1) / 0.5 = 1.4.
    EXPECT_NEAR(apply(pieces, {-0.5f, 0.0f, 0.0f}).r, 0.15f, 1e-6) << "on the lower line";
    EXPECT_NEAR(apply(pieces, {1.6f, 0.0f, 0.0f}).r, 0.9f, 1e-6) << "on the upper line";
    const float t = (0.5f + 0.4f) / 1.8f;
    EXPECT_NEAR(apply(pieces, {0.5f, 0.0f, 0.0f}).r, std::sqrt(t) * 0.6f + 0.2f, 1e-6);

    // Saturation 0 gives the Rec. 709 luma of the graded colour.
    ASCCDLLUT grey = cdl(1.2f, -0.05f, 1.1f, 0.0f, true);
    const Colour in {0.7f, 0.4f, 0.2f};
    auto graded = [](float x) { return std::pow(1.2f * x - 0.05f, 1.1f); };
    const float luma = 0.2126f * graded(in.r) + 0.7152f * graded(in.g) + 0.0722f * graded(in.b);
    const Colour out = apply(grey, in);
    EXPECT_NEAR(out.r, luma, 1e-6);
    EXPECT_NEAR(out.g, luma, 1e-6);
    EXPECT_NEAR(out.b, luma, 1e-6);
}

TEST(ASCCDLLUT, LiftOfOneAndGainOfZeroStayFinite)
{
    struct Case
    {
        float lift, gain;
    };
    for (const Case& c : {Case {1.0f, 1.0f}, Case {0.0f, 0.0f}, Case {1.0f, 0.0f}, Case {0.3f, 0.0f}}) {
        ASCCDLLUT lut;
        for (int k = 0; k < 3; ++k) {
            lut.setLift(k, c.lift);
            lut.setGain(k, c.gain);
        }
        for (float x : {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) {
            const Colour out = apply(lut, {x, x, x});
            EXPECT_TRUE(std::isfinite(out.r) && out.r >= 0.0f && out.r <= 1.0f)
                << c.lift << " " << c.gain << " at " << x << ": " << out.r;
        }
        EXPECT_TRUE(std::isfinite(lut.getSlope(0)));
        EXPECT_TRUE(std::isfinite(lut.getOffset(0)));
    }
    // Lift 1 flattens the grade at the high pivot up to e; gain 0 holds it at
    // the low pivot from h on: the limits of the pieces.
    ASCCDLLUT lifted;
    lifted.setLowPivot(0.1f);
    lifted.setHighPivot(0.7f);
    lifted.setLift(0, 1.0f);
    EXPECT_FLOAT_EQ(apply(lifted, {0.3f, 0.0f, 0.0f}).r, 0.7f);
    ASCCDLLUT dark;
    dark.setLowPivot(0.1f);
    dark.setGain(0, 0.0f);
    EXPECT_FLOAT_EQ(apply(dark, {0.3f, 0.0f, 0.0f}).r, 0.1f);
}

TEST(ASCCDLLUT, BadComponentsAreReportedAndIgnored)
{
    ASCCDLLUT lut;
    AssertionCapture capture;
    lut.setSlope(3, 2.0f);
    lut.setGamma(-1, 2.0f);
    EXPECT_EQ(lut.getLift(5), 0.0f);
    EXPECT_EQ(capture.reports(), 3);
    const std::string text = capture.text();
    EXPECT_NE(text.find("ASCCDLLUT::setSlope: Assertion '(component >= 0) && (component <= 2)'"), std::string::npos);
    EXPECT_NE(text.find("ASCCDLLUT::getLift: Assertion"), std::string::npos);
    EXPECT_FALSE(lut.hasEffect());
    EXPECT_EQ(lut.getSlope(9), 1.0f);
}

TEST(ASCCDLLUT, CopiesAndComparison)
{
    ASCCDLLUT a = cdl(1.1f, 0.02f, 0.9f, 0.8f, false);
    a.setLowPivot(0.1f);
    a.setName("shot 12");
    a.table16();
    ASCCDLLUT b;
    b = a;
    EXPECT_TRUE(b == a);
    EXPECT_EQ(b.getName(), "shot 12");
    EXPECT_TRUE(b.isTable16Built());
    EXPECT_FLOAT_EQ(b.getLift(1), a.getLift(1));
    std::unique_ptr<ColourLUT> clone(a.clone());
    EXPECT_TRUE(*clone == a);

    // The pivots count only in the lift/gamma/gain form.
    b.setLowPivot(0.2f);
    EXPECT_FALSE(b == a);
    a.setASC(true);
    b.setASC(true);
    EXPECT_TRUE(b == a);
    b.setPower(1, 0.9f + 2e-6f);
    EXPECT_FALSE(b == a);
    b.setPower(1, 0.9f);
    b.setEnabled(false);
    EXPECT_FALSE(b == a);

    FilmGradingLUT grade;
    EXPECT_FALSE(b.copyFrom(grade));
    EXPECT_FALSE(b.isEnabled());
    AssertionCapture capture;
    static_cast<ColourLUT&>(b) = grade;
    EXPECT_NE(capture.text().find("ASCCDLLUT::operator =: Assertion 'this->type() == other.type()'"),
              std::string::npos);
}

TEST(ASCCDLLUT, ElementRoundTripAndDefaults)
{
    ASCCDLLUT lut = cdl(1.25f, -0.03f, 1.4f, 0.7f, true);
    lut.setSlope(1, 0.95f);
    lut.setLowPivot(0.05f);
    lut.setHighPivot(0.9f);
    lut.setName("A001");
    std::unique_ptr<XMLElement> element(lut.getXML());
    const std::vector<std::string> order {"name",  "enabled", "uniqueId",   "lift",   "gamma", "gain",
                                          "slope", "offset",  "power",      "saturation", "pivots", "ASC"};
    ASSERT_EQ(element->getNumChildren(), int(order.size()));
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(element->getChild(int(i))->getName(), order[i]);
    EXPECT_EQ(element->findChild("slope")->getValue(), "1.25 0.95 1.25");
    EXPECT_EQ(element->findChild("pivots")->getValue(), "0.05 0.9");
    EXPECT_EQ(element->findChild("ASC")->getValue(), "true");

    ASCCDLLUT back;
    ASSERT_TRUE(back.setXML(element.get()));
    EXPECT_TRUE(back == lut);
    EXPECT_TRUE(back.hasEffect());
    EXPECT_FLOAT_EQ(back.getGain(1), lut.getGain(1));
    EXPECT_FLOAT_EQ(back.getLowPivot(), 0.05f);

    // Missing or short values take the defaults; "ASC" absent is the
    // lift/gamma/gain form.
    XMLElement sparse("lut");
    sparse.setAttribute("type", "ASC CDL");
    sparse.addChild(new XMLElement("slope", "2 2"));
    sparse.addChild(new XMLElement("offset", "0.1 0.1 0.1"));
    sparse.addChild(new XMLElement("pivots", "0.3"));
    sparse.addChild(new XMLElement("saturation", "inf"));
    ASSERT_TRUE(back.setXML(&sparse));
    EXPECT_EQ(back.getSlope(0), 1.0f);
    EXPECT_FLOAT_EQ(back.getOffset(2), 0.1f);
    EXPECT_EQ(back.getLift(0), 0.0f) << "stored as read, not converted";
    EXPECT_EQ(back.getLowPivot(), 0.0f);
    EXPECT_EQ(back.getHighPivot(), 1.0f);
    EXPECT_EQ(back.getSaturation(), 1.0f);
    EXPECT_FALSE(back.isASC());
    EXPECT_TRUE(back.hasEffect());

    // A gamma of 0 read from a file never turns into an infinite power.
    XMLElement zeroGamma("lut");
    zeroGamma.setAttribute("type", "ASC CDL");
    zeroGamma.addChild(new XMLElement("gamma", "0 1 1"));
    ASSERT_TRUE(back.setXML(&zeroGamma));
    back.setLift(0, 0.1f);
    EXPECT_TRUE(std::isfinite(back.getPower(0)));

    XMLElement other("lut");
    other.setAttribute("type", "Film Grading");
    EXPECT_FALSE(lut.setXML(&other));
    EXPECT_EQ(lut.getName(), "A001");
}

TEST(ASCCDLLUT, ColorCorrectionElement)
{
    ASCCDLLUT lut = cdl(1.5f, 0.125f, 0.8f, 1.2f, false);
    lut.setName("sc01_tk2");
    std::unique_ptr<XMLElement> element(lut.getColorCorrectionXML());
    EXPECT_EQ(element->getName(), "ColorCorrection");
    EXPECT_EQ(element->getAttribute("id"), "sc01_tk2");
    ASSERT_EQ(element->getNumChildren(), 2);
    const XMLElement* sop = element->getChild(0);
    EXPECT_EQ(sop->getName(), "SOPNode");
    ASSERT_EQ(sop->getNumChildren(), 3);
    EXPECT_EQ(sop->getChild(0)->getName(), "Slope");
    EXPECT_EQ(sop->getChild(0)->getValue(), "1.5 1.5 1.5");
    EXPECT_EQ(sop->getChild(1)->getValue(), "0.125 0.125 0.125");
    EXPECT_EQ(sop->getChild(2)->getName(), "Power");
    EXPECT_EQ(sop->getChild(2)->getValue(), "0.8 0.8 0.8");
    EXPECT_EQ(element->getChild(1)->getName(), "SatNode");
    EXPECT_EQ(element->getChild(1)->findChild("Saturation")->getValue(), "1.2");
}

// The plain form is the ASC CDL v1.01 formula: it agrees with OpenColorIO's
// CDL transform in its clamping ASC style.
TEST(ASCCDLLUT, PlainFormAgreesWithOpenColorIO)
{
    struct Grade
    {
        float slope[3], offset[3], power[3], saturation;
    };
    const Grade grades[] = {
        {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, 1},
        {{1.2f, 0.9f, 1.05f}, {-0.02f, 0.03f, 0.0f}, {1.1f, 0.95f, 1.3f}, 0.85f},
        {{0.7f, 1.4f, 2.0f}, {0.1f, -0.15f, 0.05f}, {0.6f, 1.8f, 1.0f}, 1.3f},
        {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {2.2f, 2.2f, 2.2f}, 0.0f},
    };
    const float samples[] = {0.0f, 0.05f, 0.18f, 0.33f, 0.5f, 0.72f, 0.9f, 1.0f, 1.2f, -0.1f};

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string dataPath = dir.filePath("cdl.txt").toStdString();
    {
        std::ofstream out(dataPath);
        out.precision(9);
        for (const Grade& grade : grades) {
            ASCCDLLUT lut;
            for (int c = 0; c < 3; ++c) {
                lut.setSlope(c, grade.slope[c]);
                lut.setOffset(c, grade.offset[c]);
                lut.setPower(c, grade.power[c]);
            }
            lut.setSaturation(grade.saturation);
            lut.setASC(true);
            for (float r : samples)
                for (float g : {samples[2], samples[5], samples[8]})
                    for (float b : {samples[1], samples[4], samples[9]}) {
                        Colour c = apply(lut, {r, g, b});
                        for (int k = 0; k < 3; ++k)
                            out << grade.slope[k] << ' ' << grade.offset[k] << ' ' << grade.power[k] << ' ';
                        out << grade.saturation << ' ' << r << ' ' << g << ' ' << b << ' ' << c.r << ' ' << c.g << ' '
                            << c.b << '\n';
                    }
        }
    }

    // Exit 3: no OpenColorIO in this interpreter; 1: a value differs.
    const char* script = R"(
import sys
try:
    import PyOpenColorIO as OCIO
except ImportError:
    sys.exit(3)
worst = 0.0
count = 0
for line in open(sys.argv[1]):
    v = [float(x) for x in line.split()]
    sop = v[0:9]
    t = OCIO.CDLTransform()
    t.setStyle(OCIO.CDL_ASC)
    t.setSlope([sop[0], sop[3], sop[6]])
    t.setOffset([sop[1], sop[4], sop[7]])
    t.setPower([sop[2], sop[5], sop[8]])
    t.setSat(v[9])
    cfg = OCIO.Config.CreateRaw()
    cpu = cfg.getProcessor(t).getOptimizedCPUProcessor(OCIO.OPTIMIZATION_NONE)
    got = cpu.applyRGB(v[10:13])
    for a, b in zip(got, v[13:16]):
        worst = max(worst, abs(a - b))
    count += 1
print("compared %d colours, largest difference %.3g" % (count, worst))
sys.exit(0 if worst <= 1e-5 and count > 0 else 1)
)";
    const QString python = ReferencePython::find("PyOpenColorIO");
    if (python.isEmpty())
        GTEST_SKIP() << "no Python with PyOpenColorIO (install python3-pyopencolorio)";
    const ReferencePython::Result run =
        ReferencePython::run(python, {"-c", script, QString::fromStdString(dataPath)}, 120000);
    EXPECT_TRUE(run.succeeded()) << run.out << run.err;
    std::printf("%s", run.out.c_str());
}
