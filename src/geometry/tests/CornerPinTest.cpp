#include "geometry/CornerPin.h"

#include "geometry/BezierParam.h"
#include "geometry/MatrixUtils.h"
#include "utils/IOReadBuffer.h"
#include "utils/IOWriteBuffer.h"
#include "utils/XMLElement.h"

#include "BinaryRoundTrip.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

void expectIdentityUpToScale(const Matrix3& h)
{
    const Matrix3 n = mat3Scale(h, 1.0 / h[8]);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(n[i], mat3Identity()[i], 1e-9) << "element " << i;
}

// A pin whose corners report an offset, the way the paint transform shows
// its corners moved by a stroke's tracked offset.
class OffsetPin : public CornerPin
{
public:
    Point2 getCorner(int index, float frame, bool raw) const override
    {
        const Point2 p = CornerPin::getCorner(index, frame, raw);
        return raw ? p : Point2(p.x + 10.0, p.y);
    }
};

TEST(CornerPinTest, DefaultPinIsTheUnitSquareAtFrameZero)
{
    const CornerPin pin;
    EXPECT_EQ(pin.typeString(), "cornerPin");
    EXPECT_EQ(pin.base(0), Point2(0, 1));
    EXPECT_EQ(pin.base(1), Point2(1, 1));
    EXPECT_EQ(pin.base(3), Point2(0, 0));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pin.getCorner(i, 0.0f, true), pin.base(i));
        EXPECT_EQ(pin.cornerParam(i).numKeys(0), 1);
    }
    expectIdentityUpToScale(pin.getHomography(0.0f));
}

TEST(CornerPinTest, SetPointsSwapsTheLastTwo)
{
    CornerPin pin;
    pin.setPoints(Point2(0, 10), Point2(10, 10), Point2(10, 0), Point2(0, 0), 5, 0, 100);
    EXPECT_EQ(pin.base(2), Point2(0, 0));
    EXPECT_EQ(pin.base(3), Point2(10, 0));
    EXPECT_EQ(pin.getCorner(2, 5.0f, true), Point2(0, 0));
    EXPECT_EQ(pin.getCorner(3, 5.0f, true), Point2(10, 0));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pin.cornerParam(i).numKeys(0), 1) << "the old keys are gone";
        EXPECT_TRUE(pin.cornerParam(i).isKey(5.0, 0));
    }
    EXPECT_EQ(pin.getInPoint(), 0);
    EXPECT_EQ(pin.getOutPoint(), 100);

    pin.setPoints(Point2(0, 10), Point2(10, 10), Point2(10, 0), Point2(0, 0), 7, -1, 50);
    EXPECT_EQ(pin.getOutPoint(), 100) << "a range with -1 is not applied";
}

TEST(CornerPinTest, IndexesOutsideTheCornersAreIgnored)
{
    CornerPin pin;
    const CornerPin before(pin);
    for (int index : {-1, 4}) {
        pin.setCorner(index, Point2(5, 5), 3.0f, false);
        pin.setCornerRange(index, 1.0f, 2.0f);
        pin.setCornerCurve(index, 0, BezierParam());
        pin.transformCorner(index, mat3Identity(), 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pin.cornerParam(i).numKeys(0), 1);
        EXPECT_EQ(pin.cornerParam(i).outPoint(), before.cornerParam(i).outPoint());
    }
}

TEST(CornerPinTest, RangeIsTheSpanAllCornersCover)
{
    CornerPin pin;
    for (int i = 0; i < 3; ++i)
        pin.setCornerRange(i, 0.0f, 100.0f);
    pin.setCornerRange(3, 10.5f, 50.5f);
    EXPECT_EQ(pin.getInPoint(), 10);
    EXPECT_EQ(pin.getOutPoint(), 51);
    EXPECT_EQ(pin.getFirstCornerInPoint(), 0.0f);
    EXPECT_EQ(pin.getFirstCornerOutPoint(), 100.0f);
}

TEST(CornerPinTest, HomographyMapsBaseOntoCorners)
{
    CornerPin pin;
    pin.setPoints(Point2(0, 100), Point2(100, 100), Point2(100, 0), Point2(0, 0), 0, 0, 10);
    const Point2 moved[4] = {{5, 120}, {130, 110}, {90, -10}, {-8, 3}};
    for (int i = 0; i < 4; ++i)
        pin.setCorner(i, moved[i], 4.0f, false);
    const Matrix3 h = pin.getHomography(4.0f);
    for (int i = 0; i < 4; ++i) {
        const Point2 p = mat3ProjectPoint(pin.base(i), h);
        EXPECT_NEAR(p.x, moved[i].x, 1e-9);
        EXPECT_NEAR(p.y, moved[i].y, 1e-9);
    }
    expectIdentityUpToScale(pin.getHomography(0.0f));

    // The derived pin's offset takes part.
    OffsetPin offset;
    const Matrix3 shifted = offset.getHomography(0.0f);
    const Point2 p = mat3ProjectPoint(Point2(0.5, 0.5), shifted);
    EXPECT_NEAR(p.x, 10.5, 1e-9);
    EXPECT_NEAR(p.y, 0.5, 1e-9);
}

TEST(CornerPinTest, TransformCornersKeysTheMappedCorners)
{
    CornerPin pin;
    Matrix3 h = mat3Identity();
    h(0, 2) = 3.0;
    h(2, 2) = 2.0;
    pin.transformCorners(h, 6.0f);
    for (int i = 0; i < 4; ++i) {
        const Point2 c = pin.getCorner(i, 6.0f, true);
        EXPECT_NEAR(c.x, (pin.base(i).x + 3.0) / 2.0, 1e-12);
        EXPECT_NEAR(c.y, pin.base(i).y / 2.0, 1e-12);
        EXPECT_TRUE(pin.cornerParam(i).isKey(6.0, 0));
    }

    // A corner the matrix sends to infinity keeps its place.
    Matrix3 vanishing = mat3Identity();
    vanishing(2, 0) = -0.5;
    vanishing(2, 2) = 1.0;
    const Point2 before = pin.getCorner(1, 6.0f, true);
    pin.transformCorner(1, vanishing, 6.0f);
    EXPECT_EQ(pin.getCorner(1, 6.0f, true), before);

    // A derived pin maps the corner it shows and keys that value directly.
    OffsetPin offset;
    offset.transformCorner(0, mat3Identity(), 0.0f);
    EXPECT_EQ(offset.getCorner(0, 0.0f, true), Point2(10, 1));
}

TEST(CornerPinTest, XmlRoundTrip)
{
    CornerPin pin;
    pin.setPoints(Point2(0.1, 2), Point2(3, 4), Point2(5, 6), Point2(7, 8), 2, 0, 20);
    pin.setCorner(1, Point2(30, 40), 9.0f, false);
    std::unique_ptr<XMLElement> element(pin.getXML());
    ASSERT_TRUE(element);
    EXPECT_EQ(element->getName(), "cornerPin");
    EXPECT_EQ(element->getAttribute("type"), "cornerPin");
    ASSERT_EQ(element->getNumChildren(), 8);
    EXPECT_EQ(element->getChild(0)->getName(), "base0");
    EXPECT_EQ(element->getChild(0)->getValue(), "0.1 2");
    EXPECT_EQ(element->getChild(3)->getValue(), "5 6");
    EXPECT_EQ(element->getChild(4)->getName(), "bezierAnimParam");
    EXPECT_EQ(element->getChild(5)->getAttribute("name"), "corner1");

    CornerPin back;
    ASSERT_TRUE(back.setXML(*element));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(back.base(i), pin.base(i));
    EXPECT_NEAR(back.getCorner(1, 9.0f, true).x, 30.0, 1e-4);
    EXPECT_NEAR(back.getCorner(3, 2.0f, true).y, 6.0, 1e-4);

    // A coordinate that does not parse keeps its value; another type is
    // refused without a change.
    XMLElement partial("anything");
    partial.setAttribute("type", "cornerPin");
    partial.addChild(new XMLElement("base2", "17 oops"));
    ASSERT_TRUE(back.setXML(partial));
    EXPECT_EQ(back.base(2), Point2(17, pin.base(2).y));

    XMLElement wrong("cornerPin");
    wrong.setAttribute("type", "paintTransform");
    wrong.addChild(new XMLElement("base0", "99 99"));
    EXPECT_FALSE(back.setXML(wrong));
    EXPECT_EQ(back.base(0), pin.base(0));
}

TEST(CornerPinTest, BinaryRoundTripNarrowsTheBaseToFloats)
{
    CornerPin pin;
    pin.setPoints(Point2(0.1, 2), Point2(3, 4), Point2(5, 6), Point2(7, 8), 2, 0, 20);
    pin.setCorner(2, Point2(-1.5, 2.5), 12.0f, false);
    CornerPin back;
    bool ok = false;
    ASSERT_TRUE(binaryRoundTrip([&](IOWriteBuffer& b) { pin.write(b); }, [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.base(0).x, static_cast<double>(0.1f));
    EXPECT_EQ(back.base(3), Point2(5, 6));
    EXPECT_EQ(back.getCorner(2, 12.0f, true), Point2(-1.5, 2.5));
    EXPECT_EQ(back.cornerParam(2).numKeys(0), 2);

    // Cut short: refused, and the pin is back at its defaults.
    ASSERT_TRUE(binaryRoundTrip(
        [&](IOWriteBuffer& b) {
            for (int i = 0; i < 8; ++i)
                b.putFloat(1.0f);
            pin.cornerParam(0).write(b);
        },
        [&](IOReadBuffer& b) { ok = back.read(b); }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(back.base(1), Point2(1, 1));
    EXPECT_EQ(back.cornerParam(3).numKeys(0), 1);
}

TEST(CornerPinTest, CopiesAreIndependent)
{
    CornerPin pin;
    pin.setCorner(0, Point2(4, 4), 0.0f, true);
    CornerPin copy(pin);
    CornerPin assigned;
    assigned = pin;
    pin.setCorner(0, Point2(9, 9), 0.0f, true);
    EXPECT_EQ(copy.getCorner(0, 0.0f, true), Point2(4, 4));
    EXPECT_EQ(assigned.getCorner(0, 0.0f, true), Point2(4, 4));
}

} // namespace
