#include "geometry/CurvesGroup.h"

#include "geometry/BezierAnimParamType.h"
#include "geometry/Point2Param.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(CurvesGroup, CurvesAreCopiesOfTheirSource)
{
    BezierAnimParamType<Point2Param> source;
    source.setValue(3, Point2Param(1, 2));
    CurvesGroup group("track", "userTrack");
    group.addCurve(CurvesGroupCurve("Position", source, true, false));
    source.setValue(4, Point2Param(5, 6));

    ASSERT_EQ(group.numCurves(), 1);
    EXPECT_EQ(group.curve(0).curve().numKeys(0), 1);
    EXPECT_EQ(group.curve(0).curve().getId(), source.getId());
    EXPECT_FALSE(group.curve(0).active_);
    EXPECT_NE(dynamic_cast<BezierAnimParamType<Point2Param>*>(&group.curve(0).curve()), nullptr);

    CurvesGroup copy = group;
    copy.curve(0).curve().removeAllKeys();
    EXPECT_EQ(group.curve(0).curve().numKeys(0), 1);
}

TEST(CurvesGroup, MeasuredFrames)
{
    CurvesGroup group("track", "userTrack");
    const std::vector<uint8_t> flags = {1, 0, 1};
    group.setMeasuredFrames(10, 12, flags.data());
    EXPECT_TRUE(group.isMeasured(10));
    EXPECT_FALSE(group.isMeasured(11));
    EXPECT_TRUE(group.isMeasured(12));
    EXPECT_FALSE(group.isMeasured(9));
    EXPECT_FALSE(group.isMeasured(13));
    group.setMeasuredFrames(5, 4, flags.data());
    EXPECT_TRUE(group.measuredFrames().empty());
    EXPECT_FALSE(group.isMeasured(10));
}
