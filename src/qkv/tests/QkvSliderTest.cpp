#include "qkv/QkvFloatSlider.h"
#include "qkv/QkvIntSlider.h"
#include "qkv/QkvSlider.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
};

TEST_F(SliderTest, ConstructorsSetTicksInversionAndNoFocus)
{
    QkvSlider horizontal(Qt::Horizontal, nullptr, "h");
    EXPECT_EQ(horizontal.objectName(), "h");
    EXPECT_FALSE(horizontal.invertedAppearance());
    EXPECT_EQ(horizontal.focusPolicy(), Qt::NoFocus);

    QkvSlider vertical(Qt::Vertical);
    EXPECT_TRUE(vertical.invertedAppearance());
    EXPECT_TRUE(vertical.invertedControls());

    QkvSlider ranged(3, 47, 5, 10, Qt::Horizontal);
    EXPECT_EQ(ranged.minimum(), 3);
    EXPECT_EQ(ranged.maximum(), 47);
    EXPECT_EQ(ranged.pageStep(), 5);
    EXPECT_EQ(ranged.singleStep(), 1);
    EXPECT_EQ(ranged.value(), 10);
    EXPECT_EQ(ranged.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(ranged.tickInterval(), 4); // (47 - 3) / 10 in integers

    QkvSlider rangedVertical(0, 100, 10, 0, Qt::Vertical);
    EXPECT_EQ(rangedVertical.tickPosition(), QSlider::TicksLeft);
    EXPECT_TRUE(rangedVertical.invertedAppearance());
    EXPECT_TRUE(rangedVertical.invertedControls());

    QkvIntSlider intSlider(0, 10, 1, 0, Qt::Horizontal);
    QkvFloatSlider floatSlider(0.0f, 1.0f, 0.1f, 0.0f, Qt::Vertical);
    EXPECT_EQ(intSlider.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(floatSlider.focusPolicy(), Qt::NoFocus);
}

TEST_F(SliderTest, FloatSliderHoldsTenThousandths)
{
    QkvFloatSlider slider(0.0f, 1.0f, 0.1f, 0.0f, Qt::Horizontal);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), 10000);
    EXPECT_EQ(slider.pageStep(), 1000);
    EXPECT_EQ(slider.tickInterval(), 1000);

    slider.setSlider(0.33333f);
    EXPECT_EQ(slider.value(), 3333);
    EXPECT_FLOAT_EQ(slider.sliderValue(), 0.3333f);

    // Rounded to the nearest ten-thousandth, negative values too.
    QkvFloatSlider signedSlider(-1.0f, 1.0f, 0.1f, -0.00006f, Qt::Horizontal);
    EXPECT_EQ(signedSlider.minimum(), -10000);
    EXPECT_EQ(signedSlider.value(), -1);

    // Out of range is clamped by the slider.
    slider.setSlider(7.0f);
    EXPECT_EQ(slider.value(), 10000);
}

TEST_F(SliderTest, VerticalSlidersPresentMirroredValues)
{
    QkvFloatSlider floatSlider(0.0f, 1.0f, 0.1f, 0.0f, Qt::Vertical);
    floatSlider.setSlider(0.25f);
    EXPECT_EQ(floatSlider.value(), 7500);
    EXPECT_FLOAT_EQ(floatSlider.sliderValue(), 0.25f);

    QkvIntSlider intSlider(1, 32, 4, 1, Qt::Vertical);
    intSlider.setSlider(5);
    EXPECT_EQ(intSlider.value(), 28);
    EXPECT_EQ(intSlider.sliderValue(), 5);
}

TEST_F(SliderTest, IntSliderSignalAlwaysCarriesTheMirroredValue)
{
    struct Case
    {
        Qt::Orientation orientation;
        int presented;      // passed to setSlider
        int expectedValue;  // QSlider's value afterwards
        int expectedSignal; // minimum + maximum - value
    };
    const Case cases[] = {
        {Qt::Horizontal, 16, 16, 17},
        {Qt::Vertical, 16, 17, 16},
        {Qt::Horizontal, 1, 1, 32},
    };
    for (const Case& c : cases) {
        QkvIntSlider slider(1, 32, 4, 8, c.orientation);
        QSignalSpy spy(&slider, qOverload<int>(&QkvIntSlider::sliderChanged));
        slider.setSlider(c.presented);
        EXPECT_EQ(slider.value(), c.expectedValue);
        EXPECT_EQ(slider.sliderValue(), c.presented);
        ASSERT_EQ(spy.count(), 1) << c.presented;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.expectedSignal);
    }

    // Setting the value it already has is no change and sends nothing.
    QkvIntSlider slider(1, 32, 4, 16, Qt::Horizontal);
    QSignalSpy spy(&slider, qOverload<int>(&QkvIntSlider::sliderChanged));
    slider.setSlider(16);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(SliderTest, FloatSliderSignalsEveryChangeAsPresented)
{
    QkvFloatSlider slider(0.0f, 1.0f, 0.1f, 0.5f, Qt::Horizontal);
    QSignalSpy spy(&slider, qOverload<float>(&QkvFloatSlider::sliderChanged));

    slider.setSlider(0.75f);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FLOAT_EQ(spy.takeFirst().at(0).toFloat(), 0.75f);

    // A new range signals the value as presented in it (here clamped).
    slider.setRange(0, 5000);
    ASSERT_GE(spy.count(), 1);
    EXPECT_FLOAT_EQ(spy.last().at(0).toFloat(), 0.5f);
    spy.clear();

    // The range of a vertical slider changes what its value presents.
    QkvFloatSlider vertical(0.0f, 1.0f, 0.1f, 0.0f, Qt::Vertical);
    vertical.setSlider(0.25f); // integer value 7500
    QSignalSpy verticalSpy(&vertical, qOverload<float>(&QkvFloatSlider::sliderChanged));
    vertical.setRange(0, 20000);
    ASSERT_EQ(verticalSpy.count(), 1);
    EXPECT_FLOAT_EQ(verticalSpy.at(0).at(0).toFloat(), 1.25f);
}

TEST_F(SliderTest, ExtremeRangesDoNotOverflow)
{
    QkvIntSlider slider(INT_MIN, INT_MAX, 1, 0, Qt::Vertical);
    slider.setSlider(INT_MAX);
    EXPECT_EQ(slider.sliderValue(), INT_MAX);
    EXPECT_GT(slider.tickInterval(), 0);

    QkvFloatSlider floatSlider(-1e30f, 1e30f, 1.0f, 0.0f, Qt::Horizontal);
    EXPECT_EQ(floatSlider.minimum(), INT_MIN);
    EXPECT_EQ(floatSlider.maximum(), INT_MAX);
}

} // namespace
