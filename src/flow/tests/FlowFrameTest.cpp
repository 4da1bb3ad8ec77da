#include "flow/FlowFrame.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A 4 x 3 frame whose forward vector at (x, y) is (x + 10 y, -2 x).
std::unique_ptr<FlowFrame> rampFrame(bool intFlow)
{
    auto frame = std::make_unique<FlowFrame>(4, 3, true, intFlow);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            frame->setForwardVector(x, y, float(x + 10 * y), float(-2 * x));
    return frame;
}

} // namespace

TEST(FlowFrame, SampleForwardVectorIsBilinearInsideAndFalseAtTheEdges)
{
    for (const bool intFlow : {false, true}) {
        SCOPED_TRACE(intFlow ? "int planes" : "float planes");
        const auto frame = rampFrame(intFlow);
        struct Case {
            float x, y;
            bool inside;
            double u, v;
        };
        const Case cases[] = {
            {0.0f, 0.0f, true, 0.0, 0.0},    {2.0f, 1.0f, true, 12.0, -4.0},  {0.5f, 0.5f, true, 5.5, -1.0},
            {2.25f, 1.75f, true, 19.75, -4.5}, {2.999f, 1.999f, true, 22.989, -5.998},
            // floor(x) + 1 must lie inside: the last column and row are out.
            {3.0f, 0.0f, false, 0, 0},       {0.0f, 2.0f, false, 0, 0},       {-0.01f, 1.0f, false, 0, 0},
            {1.0f, -0.5f, false, 0, 0},      {1e30f, 1.0f, false, 0, 0},      {-1e30f, 1.0f, false, 0, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
            Point2 vector(-7.0, -7.0);
            EXPECT_EQ(frame->sampleForwardVector(c.x, c.y, vector), c.inside);
            if (c.inside) {
                EXPECT_NEAR(vector.x, c.u, 1e-3);
                EXPECT_NEAR(vector.y, c.v, 1e-3);
            } else {
                EXPECT_EQ(vector, Point2(-7.0, -7.0));
            }
        }
    }
    FlowFrame empty(4, 3, false, false);
    Point2 vector;
    EXPECT_FALSE(empty.sampleForwardVector(1.0f, 1.0f, vector));
    EXPECT_FALSE(empty.hasForward());
    EXPECT_FALSE(empty.hasFlow());
}

TEST(FlowFrame, IntVectorsRoundHalfUp)
{
    FlowFrame frame(2, 1, true, false);
    frame.setForwardVector(0, 0, -0.5f, 2.49f);
    frame.setForwardVector(1, 0, -1.5f, -0.4f);
    struct Case {
        int x;
        int dx, dy;
    };
    for (const Case c : {Case{0, 0, 2}, Case{1, -1, 0}}) {
        const int32_t packed = frame.getForwardIntVector(c.x, 0);
        EXPECT_EQ(int16_t(packed & 0xffff), c.dx);
        EXPECT_EQ(packed >> 16, c.dy);
    }
}

TEST(FlowFrame, ClonesSwapsAndClearsKeepWhatTheyShould)
{
    auto frame = rampFrame(false);
    frame->setForwardState(1, 1, uint16_t((FlowFrame::RELIABLE_ << 8) | 200));
    frame->forwardBrightnessOffset_ = 0.25f;
    frame->inCache_ = true;

    std::unique_ptr<FlowFrame> copy(frame->clone());
    frame->inCache_ = false;
    EXPECT_FALSE(copy->inCache_);
    frame->setForwardVector(1, 1, 99.0f, 99.0f);
    EXPECT_EQ(copy->getForwardVector(1, 1), Point2(11.0, -2.0));
    EXPECT_EQ(copy->getForwardState(1, 1), (FlowFrame::RELIABLE_ << 8) | 200);

    copy->swapDirections();
    EXPECT_EQ(copy->getBackwardVector(1, 1), Point2(11.0, -2.0));
    EXPECT_EQ(copy->forwardBrightnessOffset_, 0.25f);
    copy->swapDirections();
    EXPECT_EQ(copy->getForwardVector(1, 1), Point2(11.0, -2.0));

    copy->clearVectors();
    EXPECT_EQ(copy->getForwardVector(1, 1), Point2(0.0, 0.0));
    EXPECT_EQ(copy->getForwardState(1, 1), 200);

    copy->freeBackward();
    EXPECT_TRUE(copy->hasForward());
    EXPECT_FALSE(copy->hasBackward());
}

TEST(FlowFrame, MotionSearchRange)
{
    EXPECT_EQ(FlowFrame::motionSearchRange(1920), 120);
    EXPECT_EQ(FlowFrame::motionSearchRange(17), 2);
    EXPECT_EQ(FlowFrame::motionSearchRange(16), 1);
}
