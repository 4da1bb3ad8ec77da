#include "qkv/ColourBandWidget.h"

#include "qkv/ColourBandStrip.h"
#include "qkv/QkvLabel.h"
#include "utils/KvAssert.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::vector<QString> labelTexts(const ColourBandWidget& w)
{
    return {w.label(0)->text(), w.label(1)->text(), w.label(2)->text()};
}

bool curveIsZero(const ColourBandStrip& s)
{
    for (float v : s.curve())
        if (v != 0.0f)
            return false;
    return true;
}

class ColourBandWidgetTest : public ::testing::Test
{
protected:
    QApplication& application = *testApplication();  // before any widget
};

TEST_F(ColourBandWidgetTest, LabelsNameTheChannelsOfEachSpace)
{
    struct Case {
        int space;
        std::vector<QString> labels;
    } cases[] = {
        {0, {"R", "G", "B"}},
        {1, {"Y", "U", "V"}},
        {2, {"Y", "I", "Q"}},
        {3, {"H", "L", "S"}},
    };
    for (const Case& c : cases) {
        ColourBandWidget built(c.space);
        EXPECT_EQ(labelTexts(built), c.labels) << "built with " << c.space;
        EXPECT_EQ(built.colourSpace(), c.space);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(built.strip(ch)->colourSpace(), c.space);
            EXPECT_EQ(built.strip(ch)->channel(), ch);
        }
    }
    // Changing the space afterwards relabels the same widgets.
    ColourBandWidget w(0);
    QkvLabel* first = w.label(0);
    w.setColourSpace(3);
    EXPECT_EQ(labelTexts(w), (std::vector<QString>{"H", "L", "S"}));
    EXPECT_EQ(w.label(0), first);
    EXPECT_EQ(w.strip(2)->colourSpace(), 3);
    EXPECT_EQ(w.label(0)->width(), w.label(0)->minimumWidth()) << "labels have a fixed width";
}

TEST_F(ColourBandWidgetTest, UnknownSpaceIsReportedAndChangesNothingVisible)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    kvSetAssertionStream(&stream);

    ColourBandWidget fresh(7);
    EXPECT_EQ(labelTexts(fresh), (std::vector<QString>{"C0", "C1", "C2"}));
    EXPECT_EQ(fresh.colourSpace(), 7);

    ColourBandWidget w(1);
    w.setColours({{1, 0, 0}}, 0.2f, 0.5f);
    ASSERT_FALSE(w.strip(0)->markers().empty());
    w.setColourSpace(-1);
    EXPECT_EQ(w.colourSpace(), -1);
    EXPECT_EQ(labelTexts(w), (std::vector<QString>{"Y", "U", "V"}));
    EXPECT_EQ(w.strip(1)->colourSpace(), 1);
    // Colours given in an unknown space show nothing.
    w.setColours({{1, 0, 0}, {0, 1, 0}}, 0.2f, 0.5f);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_TRUE(w.strip(ch)->markers().empty());
        EXPECT_TRUE(curveIsZero(*w.strip(ch)));
    }

    kvSetAssertionStream(nullptr);
    std::rewind(stream);
    std::string report;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, stream))
        report += buffer;
    std::fclose(stream);
    EXPECT_NE(report.find("ColourBandWidget::setColourSpace"), std::string::npos) << report;
    EXPECT_NE(report.find("Assertion 'false' failed."), std::string::npos) << report;
    // One report for the widget built with 7, one for -1.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2) << report;
}

TEST_F(ColourBandWidgetTest, EmptyColourListClearsMarkersAndCurves)
{
    ColourBandWidget w(0);
    w.setColours({{0.5f, 0.5f, 0.5f}}, 0.3f, 0.5f);
    ASSERT_FALSE(curveIsZero(*w.strip(0)));
    w.setColours({}, 0.3f, 0.5f);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_TRUE(w.strip(ch)->markers().empty());
        EXPECT_TRUE(curveIsZero(*w.strip(ch)));
    }
}

TEST_F(ColourBandWidgetTest, HardKeyAroundRed)
{
    ColourBandWidget w(0);
    w.setColours({{1, 0, 0}}, 0.1f, 0.0f);
    EXPECT_EQ(w.strip(0)->markers(), std::vector<float>{1.0f});
    EXPECT_EQ(w.strip(1)->markers(), std::vector<float>{0.0f});
    EXPECT_EQ(w.strip(2)->markers(), std::vector<float>{0.0f});
    // Within 0.1 of the picked value (25.5 steps of 1/255) the key is full.
    for (int i = 0; i < 256; ++i) {
        const float nearOne = i >= 230 ? 1.0f : 0.0f;
        const float nearZero = i <= 25 ? 1.0f : 0.0f;
        EXPECT_NEAR(w.strip(0)->curve()[i], nearOne, 1e-3f) << i;
        EXPECT_NEAR(w.strip(1)->curve()[i], nearZero, 1e-3f) << i;
        EXPECT_NEAR(w.strip(2)->curve()[i], nearZero, 1e-3f) << i;
    }
}

TEST_F(ColourBandWidgetTest, SoftKeyAndTheLargerOfTwoColours)
{
    ColourBandWidget w(0);
    const ColourTriple a{0.3f, 0.9f, 0.5f};
    const ColourTriple b{0.5f, 0.2f, 0.55f};
    w.setColours({a}, 0.2f, 0.5f);
    std::array<ColourBandStrip::Curve, 3> onlyA;
    for (int ch = 0; ch < 3; ++ch)
        onlyA[ch] = w.strip(ch)->curve();
    // Full inside 0.1, the smooth step's midpoint at 0.15, nothing from 0.2.
    EXPECT_EQ(onlyA[0][77], 1.0f);                          // 0.302
    EXPECT_NEAR(onlyA[0][38], 0.5f, 0.03f);                 // 0.149 away
    EXPECT_NEAR(onlyA[0][115], 0.5f, 0.03f);                // 0.151 away
    EXPECT_EQ(onlyA[0][25], 0.0f);                          // 0.202 away
    EXPECT_GT(onlyA[0][40], onlyA[0][38]);
    w.setColours({b}, 0.2f, 0.5f);
    std::array<ColourBandStrip::Curve, 3> onlyB;
    for (int ch = 0; ch < 3; ++ch)
        onlyB[ch] = w.strip(ch)->curve();

    w.setColours({a, b}, 0.2f, 0.5f);
    EXPECT_EQ(w.strip(2)->markers(), (std::vector<float>{0.5f, 0.55f}));
    int overlapping = 0;
    for (int ch = 0; ch < 3; ++ch) {
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(w.strip(ch)->curve()[i], std::max(onlyA[ch][i], onlyB[ch][i])) << ch << " " << i;
            if (onlyA[ch][i] > 0.0f && onlyB[ch][i] > 0.0f && onlyA[ch][i] != onlyB[ch][i])
                ++overlapping;
        }
    }
    EXPECT_GT(overlapping, 0) << "the two colours' keys should overlap somewhere";
}

TEST_F(ColourBandWidgetTest, ColoursAreConvertedIntoTheWidgetsSpace)
{
    struct Case {
        int space;
        ColourTriple rgb;
        ColourTriple channels;
    } cases[] = {
        {1, {1, 0, 0}, {0.299f, -0.147f, 0.615f}},
        {2, {0, 1, 0}, {0.587f, -0.274f, -0.523f}},
        {3, {0.5f, 0, 0}, {0.0f, 0.25f, 1.0f}},
        {3, {0, 0, 0.5f}, {240.0f / 360.0f, 0.25f, 1.0f}},
    };
    for (const Case& c : cases) {
        ColourBandWidget w(c.space);
        w.setColours({c.rgb}, 0.1f, 0.0f);
        for (int ch = 0; ch < 3; ++ch) {
            ASSERT_EQ(w.strip(ch)->markers().size(), 1u);
            EXPECT_NEAR(w.strip(ch)->markers()[0], c.channels[ch], 1e-5f) << c.space << " " << ch;
        }
    }
    // A signed channel value is placed by its raw value: U of red is -0.147,
    // so at 0 the key of radius 0.2 still reaches it.
    ColourBandWidget yuv(1);
    yuv.setColours({{1, 0, 0}}, 0.2f, 0.0f);
    EXPECT_EQ(yuv.strip(1)->curve()[0], 1.0f);
    EXPECT_EQ(yuv.strip(1)->curve()[20], 0.0f);
}

TEST_F(ColourBandWidgetTest, GradientColours)
{
    ColourBandWidget w(0);
    struct Case {
        int space, channel;
        float x;
        QColor colour;
    } cases[] = {
        {0, 0, 1.0f, QColor(255, 0, 0)},
        {0, 1, 0.5f, QColor(0, 128, 0)},
        {0, 2, 0.0f, QColor(0, 0, 0)},
        {1, 0, 1.0f, QColor(255, 255, 255)},
        {1, 1, 0.5f, QColor(128, 128, 128)},
        {1, 2, 1.0f, QColor(255, 36, 128)},  // red clamps at 255
        {2, 0, 0.25f, QColor(64, 64, 64)},
        {2, 1, 0.0f, QColor(0, 169, 255)},   // red clamps at 0, blue at 255
        {3, 1, 1.0f, QColor(255, 255, 255)},
        {3, 2, 0.0f, QColor(128, 128, 128)},
        {3, 2, 1.0f, QColor(255, 0, 0)},
        // Hue runs red, yellow, green, cyan, blue, magenta, red.
        {3, 0, 0.0f, QColor(255, 0, 0)},
        {3, 0, 1.0f / 6, QColor(255, 255, 0)},
        {3, 0, 2.0f / 6, QColor(0, 255, 0)},
        {3, 0, 3.0f / 6, QColor(0, 255, 255)},
        {3, 0, 4.0f / 6, QColor(0, 0, 255)},
        {3, 0, 5.0f / 6, QColor(255, 0, 255)},
        {3, 0, 1.0f, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        w.setColourSpace(c.space);
        const QColor got = w.strip(c.channel)->colourAt(c.x);
        EXPECT_EQ(got.name().toStdString(), c.colour.name().toStdString()) << "space " << c.space << " channel " << c.channel << " at " << c.x;
        EXPECT_EQ(got.alpha(), 255);
    }

    // Washed out when disabled.
    w.setColourSpace(0);
    w.setEnabled(false);
    EXPECT_EQ(w.strip(0)->colourAt(1.0f), QColor(177, 50, 50));
    EXPECT_EQ(w.strip(1)->colourAt(0.0f), QColor(50, 50, 50));
    w.setColourSpace(3);
    EXPECT_EQ(w.strip(0)->colourAt(2.0f / 6), QColor(50, 177, 50));
}

TEST_F(ColourBandWidgetTest, PaintedStripsShowGradientKeyAndMarkers)
{
    ColourBandWidget w(0);
    w.resize(300, 120);
    w.show();
    QApplication::processEvents();
    w.setColours({{1, 0, 0}}, 0.1f, 0.0f);

    ColourBandStrip* red = w.strip(0);
    ColourBandStrip* green = w.strip(1);
    const QImage r = red->grab().toImage();
    const QImage g = green->grab().toImage();
    const int width = r.width(), height = r.height();
    ASSERT_GT(width, 100);
    ASSERT_GE(height, 30);

    // Left of the key: the plain gradient. Inside the key: lightened.
    const int left = 10, inside = width - 6, y = height / 2;
    const QColor plain = red->colourAt(float(left) / float(width - 1));
    EXPECT_EQ(QColor(r.pixel(left, y)), plain);
    const QColor base = red->colourAt(float(inside) / float(width - 1));
    EXPECT_EQ(QColor(r.pixel(inside, y)),
              QColor((base.red() + 255) / 2, (base.green() + 255) / 2, (base.blue() + 255) / 2));

    auto hasWhite = [&](const QImage& image, int column) {
        for (int row = 1; row < height - 1; ++row)
            if (QColor(image.pixel(column, row)) == QColor(Qt::white))
                return true;
        return false;
    };
    // Each marker is a dotted line at its value's column.
    w.setColours({{0.5f, 0.25f, 0.0f}}, 0.1f, 0.0f);
    const QImage r2 = red->grab().toImage();
    const QImage g2 = green->grab().toImage();
    const int half = int(std::floor(0.5 * (width - 1) + 0.5));
    const int quarter = int(std::floor(0.25 * (width - 1) + 0.5));
    EXPECT_TRUE(hasWhite(r2, half));
    EXPECT_FALSE(hasWhite(r2, half - 1));
    EXPECT_FALSE(hasWhite(r2, half + 1));
    EXPECT_FALSE(hasWhite(r2, quarter));
    EXPECT_TRUE(hasWhite(g2, quarter));
    EXPECT_FALSE(hasWhite(g2, half));
    // The outline frames the strip.
    EXPECT_EQ(QColor(g.pixel(width / 2, 0)), QColor(Qt::black));

    // Too narrow to draw: painting does nothing, and does not fail.
    ColourBandStrip lone(&w);
    lone.resize(1, 30);
    EXPECT_FALSE(lone.grab().isNull());
}

}  // namespace
