#include "qkv/ColourWheel.h"

#include "raster/ColourSpace.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    if (type == QEvent::MouseMove)
        button = Qt::NoButton;
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

struct Rgb {
    float r, g, b;
};

Rgb expectedColour(float hue, float saturation, float value)
{
    Rgb c{};
    hsvToRGB(hue, saturation, value, c.r, c.g, c.b);
    c.r = std::clamp(c.r, 0.0f, 1.0f);
    c.g = std::clamp(c.g, 0.0f, 1.0f);
    c.b = std::clamp(c.b, 0.0f, 1.0f);
    return c;
}

Rgb signalColour(const QSignalSpy& spy, int index)
{
    const QList<QVariant>& args = spy.at(index);
    return {args.at(0).toFloat(), args.at(1).toFloat(), args.at(2).toFloat()};
}

void expectRgb(Rgb actual, Rgb expected, float tolerance)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

Rgb currentColour(const ColourWheel& w)
{
    Rgb c{-1, -1, -1};
    w.getColour(&c.r, &c.g, &c.b);
    return c;
}

class ColourWheelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wheel.resize(200, 100);
        wheel.show();
        QApplication::processEvents();
    }

    // The wheel as the user sees it.
    QImage picture() { return wheel.grab().toImage(); }

    QApplication& application = *testApplication();  // before any widget
    ColourWheel wheel;
};

TEST_F(ColourWheelTest, NewWheelIsWhiteWithTheMarkAtTheCentre)
{
    expectRgb(currentColour(wheel), {1, 1, 1}, 0.0f);
    EXPECT_EQ(wheel.hue(), 0.0f);
    EXPECT_EQ(wheel.saturation(), 0.0f);
    EXPECT_EQ(wheel.value(), 1.0f);

    QImage image = picture();
    const int cx = wheel.centreX(), cy = wheel.centreY();
    EXPECT_EQ(image.pixel(cx, cy), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(cx - 2, cy - 2), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(cx + 2, cy + 2), qRgb(0, 0, 0));
}

TEST_F(ColourWheelTest, GeometryFollowsTheWidgetSize)
{
    struct Case {
        int w, h;
        int diameter, radius, cx, cy;
    } cases[] = {
        {200, 100, 85, 41, 99, 42},
        {100, 200, 99, 48, 49, 92},
        {4, 100, 3, 0, 1, 42},    // at most 4 wide: a single-pixel disc
        {200, 18, 3, 0, 99, 1},   // at most 18 high
        {2, 2, 3, 0, 1, 1},
    };
    for (const Case& c : cases) {
        wheel.resize(c.w, c.h);
        QApplication::processEvents();
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(wheel.diameter(), c.diameter);
        EXPECT_EQ(wheel.radius(), c.radius);
        EXPECT_EQ(wheel.centreX(), c.cx);
        EXPECT_EQ(wheel.centreY(), c.cy);
        EXPECT_EQ(wheel.sizeHint(), QSize(c.diameter, c.diameter + 14));
        // Painting at any size must not fail.
        EXPECT_FALSE(picture().isNull());
    }
    wheel.resize(200, 100);
    QApplication::processEvents();
    EXPECT_EQ(wheel.barTop(), 85);
    EXPECT_EQ(wheel.barBottom(), 97);
    EXPECT_EQ(wheel.minimumSizeHint(), QSize(51, 65));
}

TEST_F(ColourWheelTest, SetColourMovesTheMarkWithoutTheSignal)
{
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    const int cx = wheel.centreX(), cy = wheel.centreY(), r = wheel.radius();

    wheel.setColour(1, 0, 0);
    EXPECT_EQ(wheel.hue(), 0.0f);
    EXPECT_EQ(wheel.saturation(), 1.0f);
    EXPECT_EQ(picture().pixel(cx + r, cy), qRgb(255, 255, 255)) << "mark at the right rim";

    wheel.setColour(0, 0, 1);
    EXPECT_NEAR(wheel.hue(), 240.0f, 1e-4f);
    const int mx = static_cast<int>(std::lround(cx + r * std::cos(240.0 * std::numbers::pi / 180.0)));
    const int my = static_cast<int>(std::lround(cy - r * std::sin(240.0 * std::numbers::pi / 180.0)));
    EXPECT_LT(mx, cx);
    EXPECT_GT(my, cy);
    EXPECT_EQ(picture().pixel(mx, my), qRgb(255, 255, 255)) << "mark lower left";
    expectRgb(currentColour(wheel), {0, 0, 1}, 1e-6f);

    wheel.setColour(0.2f, 0.4f, 0.6f);
    expectRgb(currentColour(wheel), {0.2f, 0.4f, 0.6f}, 1e-5f);

    wheel.reset();
    expectRgb(currentColour(wheel), {1, 1, 1}, 0.0f);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ColourWheelTest, PressInTheDiscPicksTheColourUnderTheMouse)
{
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    const int cx = wheel.centreX(), cy = wheel.centreY(), r = wheel.radius();
    const QImage before = picture();

    struct Case {
        int dx, dy;
    } cases[] = {{20, 10}, {-15, -25}, {0, 30}, {-35, 5}, {10, -39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
        sendMouse(&wheel, QEvent::MouseButtonPress, {cx + c.dx, cy + c.dy});
        sendMouse(&wheel, QEvent::MouseButtonRelease, {cx + c.dx, cy + c.dy});
        const double d = std::sqrt(double(c.dx * c.dx + c.dy * c.dy));
        const float hue = float(std::atan2(double(-c.dy), double(c.dx)) * 180.0 / std::numbers::pi);
        EXPECT_NEAR(wheel.hue(), hue, 1e-4f);
        EXPECT_NEAR(wheel.saturation(), d / r, 1e-6);
        const Rgb expected = expectedColour(hue, float(d / r), 1.0f);
        ASSERT_GT(spy.count(), 0);
        expectRgb(signalColour(spy, spy.count() - 1), expected, 1e-6f);
        // The disc shows that colour at the place picked.
        const QRgb shown = before.pixel(cx + c.dx, cy + c.dy);
        EXPECT_NEAR(qRed(shown), expected.r * 255.0f, 1.0f);
        EXPECT_NEAR(qGreen(shown), expected.g * 255.0f, 1.0f);
        EXPECT_NEAR(qBlue(shown), expected.b * 255.0f, 1.0f);
    }
    EXPECT_EQ(spy.count(), 5);
}

TEST_F(ColourWheelTest, PressAtCentreAndRimTop)
{
    wheel.setValue(0.5f);
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    const int cx = wheel.centreX(), cy = wheel.centreY(), r = wheel.radius();

    sendMouse(&wheel, QEvent::MouseButtonPress, {cx, cy});
    sendMouse(&wheel, QEvent::MouseButtonRelease, {cx, cy});
    EXPECT_EQ(wheel.saturation(), 0.0f);
    ASSERT_EQ(spy.count(), 1);
    expectRgb(signalColour(spy, 0), {0.5f, 0.5f, 0.5f}, 0.0f);

    sendMouse(&wheel, QEvent::MouseButtonPress, {cx, cy - (r - 1)});
    sendMouse(&wheel, QEvent::MouseButtonRelease, {cx, cy - (r - 1)});
    EXPECT_NEAR(wheel.hue(), 90.0f, 1e-4f);
    EXPECT_NEAR(wheel.saturation(), float(r - 1) / r, 1e-6f);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ColourWheelTest, PressesThatPickNothing)
{
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    const int cx = wheel.centreX(), cy = wheel.centreY(), r = wheel.radius();
    // Outside the disc and above the bar; on the rim itself (not inside).
    sendMouse(&wheel, QEvent::MouseButtonPress, {2, 2});
    sendMouse(&wheel, QEvent::MouseButtonRelease, {2, 2});
    sendMouse(&wheel, QEvent::MouseButtonPress, {cx + r, cy});
    sendMouse(&wheel, QEvent::MouseButtonRelease, {cx + r, cy});
    // Another button.
    sendMouse(&wheel, QEvent::MouseButtonPress, {cx + 5, cy}, Qt::RightButton);
    sendMouse(&wheel, QEvent::MouseButtonRelease, {cx + 5, cy}, Qt::RightButton);
    // Moving with no drag in progress.
    sendMouse(&wheel, QEvent::MouseMove, {cx + 5, cy});
    EXPECT_EQ(spy.count(), 0);
    expectRgb(currentColour(wheel), {1, 1, 1}, 0.0f);
}

TEST_F(ColourWheelTest, HueAndSaturationAreBroughtIntoRange)
{
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    struct Case {
        float hue, saturation;
        float storedHue, storedSaturation;
    } cases[] = {
        {270, 2, -90, 1},
        {-270, -1, 90, 0},
        {900, 0.5f, 180, 0.5f},
        {180, 0.25f, 180, 0.25f},
        {1e30f, 0.5f, std::fmod(1e30f, 360.0f), 0.5f},  // must not hang
    };
    for (const Case& c : cases) {
        wheel.setHueSaturation(c.hue, c.saturation);
        EXPECT_NEAR(wheel.hue(), c.storedHue > 180 ? c.storedHue - 360 : c.storedHue, 1e-3f) << c.hue;
        EXPECT_EQ(wheel.saturation(), c.storedSaturation) << c.hue;
        EXPECT_GE(wheel.hue(), -180.0f);
        EXPECT_LE(wheel.hue(), 180.0f);
    }
    EXPECT_EQ(spy.count(), 5);
}

TEST_F(ColourWheelTest, ValueZeroTurnsTheDiscBlack)
{
    wheel.setHueSaturation(120, 1);
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    wheel.setValue(-0.5f);
    EXPECT_EQ(wheel.value(), 0.0f);
    ASSERT_EQ(spy.count(), 1);
    expectRgb(signalColour(spy, 0), {0, 0, 0}, 0.0f);
    const QImage image = picture();
    const int cx = wheel.centreX(), cy = wheel.centreY(), r = wheel.radius();
    EXPECT_EQ(image.pixel(cx - r / 2, cy + 5), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(cx + 5, cy - r / 2), qRgb(0, 0, 0));

    wheel.setValue(1.5f);
    EXPECT_EQ(wheel.value(), 1.0f);
    expectRgb(signalColour(spy, 1), {0, 1, 0}, 1e-6f);
    // The disc is bright again: green at the left of the rim top.
    const QRgb green = picture().pixel(cx - r / 2, cy - r / 2);
    EXPECT_GT(qGreen(green), 200);
}

TEST_F(ColourWheelTest, DraggingInTheBarSetsAndClampsTheValue)
{
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    const int y = (wheel.barTop() + wheel.barBottom()) / 2;
    const int w = wheel.width();

    sendMouse(&wheel, QEvent::MouseButtonPress, {50, y});
    EXPECT_NEAR(wheel.value(), 49.0f / (w - 2), 1e-6f);
    // The drag carries on outside the bar and clamps at both ends.
    sendMouse(&wheel, QEvent::MouseMove, {-40, 5});
    EXPECT_EQ(wheel.value(), 0.0f);
    expectRgb(signalColour(spy, spy.count() - 1), {0, 0, 0}, 0.0f);
    sendMouse(&wheel, QEvent::MouseMove, {w + 40, y});
    EXPECT_EQ(wheel.value(), 1.0f);
    sendMouse(&wheel, QEvent::MouseMove, {w - 1, y});
    EXPECT_EQ(wheel.value(), 1.0f);
    // A second press during the drag does not restart it in the disc.
    sendMouse(&wheel, QEvent::MouseButtonPress, {wheel.centreX() + 10, wheel.centreY()});
    EXPECT_EQ(wheel.saturation(), 0.0f);
    sendMouse(&wheel, QEvent::MouseButtonRelease, {w - 1, y});
    const int emitted = spy.count();
    EXPECT_EQ(emitted, 4);
    sendMouse(&wheel, QEvent::MouseMove, {10, y});
    EXPECT_EQ(spy.count(), emitted) << "no drag after the release";
    EXPECT_EQ(wheel.value(), 1.0f);
}

TEST_F(ColourWheelTest, DraggingOutOfTheDiscKeepsFullSaturation)
{
    const int cx = wheel.centreX(), cy = wheel.centreY();
    sendMouse(&wheel, QEvent::MouseButtonPress, {cx + 5, cy});
    sendMouse(&wheel, QEvent::MouseMove, {cx - 90, cy});
    EXPECT_EQ(wheel.saturation(), 1.0f);
    EXPECT_NEAR(std::fabs(wheel.hue()), 180.0f, 1e-4f);
    expectRgb(currentColour(wheel), {0, 1, 1}, 1e-5f);
    sendMouse(&wheel, QEvent::MouseButtonRelease, {cx - 90, cy});
}

TEST_F(ColourWheelTest, DegenerateSizesGiveDefinedColours)
{
    QSignalSpy spy(&wheel, &ColourWheel::colourChanged);
    // Two pixels wide: the bar has no interior columns.
    wheel.resize(2, 100);
    QApplication::processEvents();
    ASSERT_EQ(wheel.radius(), 0);
    const int y = (wheel.barTop() + wheel.barBottom()) / 2;
    for (int x : {0, 1, 2}) {
        sendMouse(&wheel, QEvent::MouseButtonPress, {x, y});
        sendMouse(&wheel, QEvent::MouseButtonRelease, {x, y});
        EXPECT_FALSE(std::isnan(wheel.value())) << x;
        EXPECT_GE(wheel.value(), 0.0f);
        EXPECT_LE(wheel.value(), 1.0f);
    }
    EXPECT_EQ(wheel.value(), 1.0f);  // the last press was right of the bar start

    // A drag in the disc that goes on while the disc shrinks to one pixel.
    wheel.resize(200, 100);
    QApplication::processEvents();
    sendMouse(&wheel, QEvent::MouseButtonPress, {wheel.centreX() + 5, wheel.centreY()});
    wheel.resize(4, 100);
    QApplication::processEvents();
    ASSERT_EQ(wheel.radius(), 0);
    sendMouse(&wheel, QEvent::MouseMove, {wheel.centreX(), wheel.centreY()});
    EXPECT_EQ(wheel.saturation(), 0.0f);
    sendMouse(&wheel, QEvent::MouseMove, {wheel.centreX() + 1, wheel.centreY()});
    EXPECT_EQ(wheel.saturation(), 1.0f);
    sendMouse(&wheel, QEvent::MouseButtonRelease, {wheel.centreX() + 1, wheel.centreY()});

    for (int i = 0; i < spy.count(); ++i) {
        const Rgb c = signalColour(spy, i);
        EXPECT_FALSE(std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b)) << i;
    }
    // The single-pixel disc paints and shows a defined colour.
    wheel.setValue(0.5f);
    const QImage image = picture();
    EXPECT_FALSE(image.isNull());
}

}  // namespace
