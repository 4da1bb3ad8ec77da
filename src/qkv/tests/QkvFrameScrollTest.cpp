#include "qkv/QkvFrameScroll.h"
#include "utils/KvAssert.h"

#include "testsupport/FileTestFolder.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The shared scratch folder, with the mouse-grab switch cleared as well.
class ScratchFolder : public FileTestFolder {
public:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        unsetenv("ORBELUND_GRAB_MOUSE");
    }
};

ScratchFolder* const scratch = static_cast<ScratchFolder*>(::testing::AddGlobalTestEnvironment(new ScratchFolder));

const QColor kBackground(55, 55, 55);
const QColor kMinorTick(80, 80, 80);

class FrameScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        QkvFrameScroll::newLook_ = true;
        scroll = std::make_unique<QkvFrameScroll>();
        scroll->resize(400, 40);
        scroll->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(scroll.get()));
    }
    void TearDown() override { scroll.reset(); }

    QImage shot() const { return scroll->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QColor at(const QImage& image, int x, int y) const { return QColor(image.pixel(x, y)); }
    int h() const { return scroll->height(); }
    int x(int frame) const { return scroll->frameToPixel(frame); }
    // The column whose frame is `frame` when scrubbing.
    int columnOf(int frame) const
    {
        for (int px = 0; px < scroll->width(); ++px)
            if (scroll->pixel2Frame(px) == frame)
                return px;
        return -1;
    }
    // A row that only marker lines cross: below the labels, above the
    // major ticks.
    int markerRow() const { return scroll->height() - 28; }
    QColor foreground() const { return scroll->palette().color(QPalette::WindowText); }

    std::unique_ptr<QkvFrameScroll> scroll;
};

std::vector<int> ints(const QSignalSpy& spy, int arg = 0)
{
    std::vector<int> out;
    for (const QList<QVariant>& call : spy)
        out.push_back(call.at(arg).toInt());
    return out;
}

} // namespace

TEST_F(FrameScrollTest, DefaultsAndProperties)
{
    QkvFrameScroll& s = *scroll;
    EXPECT_EQ(s.value(), 1);
    EXPECT_EQ(s.minValue(), 1);
    EXPECT_EQ(s.maxValue(), 100);
    EXPECT_EQ(s.inValue(), 1);
    EXPECT_EQ(s.outValue(), 100);
    EXPECT_FALSE(s.useInOut());
    EXPECT_FALSE(s.readOnly());
    EXPECT_EQ(s.borderWidth(), 1);
    EXPECT_EQ(s.marginWidth(), 20);
    EXPECT_EQ(s.marginHeight(), 3);
    EXPECT_EQ(s.minThumbSize(), QSize(20, 6));
    EXPECT_EQ(s.showArrows(), QkvFrameScroll::NO_ARROWS);
    EXPECT_EQ(s.minimumHeight(), 40);
    EXPECT_EQ(s.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    EXPECT_EQ(s.sizePolicy().verticalPolicy(), QSizePolicy::Preferred);

    const QMetaObject* meta = s.metaObject();
    const QMetaEnum arrows = meta->enumerator(meta->indexOfEnumerator("ShowArrows"));
    ASSERT_TRUE(arrows.isValid());
    EXPECT_EQ(arrows.keyToValue("BOTH_ARROWS"), 3);

    // The property writes of value emit; the read-only ones refuse writes.
    QSignalSpy changed(&s, &QkvFrameScroll::valueChanged);
    EXPECT_TRUE(s.setProperty("value", 42));
    EXPECT_EQ(s.value(), 42);
    EXPECT_EQ(ints(changed), std::vector<int>{42});
    EXPECT_FALSE(s.setProperty("minValue", 5));
    EXPECT_FALSE(s.setProperty("outValue", 5));
    EXPECT_TRUE(s.setProperty("showArrows", QVariant::fromValue(QkvFrameScroll::LEFT_ARROW)));
    EXPECT_EQ(s.showArrows(), QkvFrameScroll::LEFT_ARROW);

    // Values are stored as given; only emitting calls signal.
    s.setValue(500, false);
    EXPECT_EQ(s.value(), 500);
    s.setValue(-3);
    EXPECT_EQ(ints(changed), (std::vector<int>{42, -3}));
    s.setRange(50, 10);
    EXPECT_EQ(s.minValue(), 50);
    EXPECT_EQ(s.maxValue(), 10);
    EXPECT_EQ(s.value(), -3);
}

TEST_F(FrameScrollTest, FrameAndPixelMappings)
{
    // 400 wide, border 1, no arrows: the track spans 399 columns.
    EXPECT_EQ(scroll->trackLeft(), 0);
    EXPECT_EQ(scroll->trackRight(), 399);
    struct Case {
        int frame;
        int pixel;
    };
    for (const Case& c : std::vector<Case>{{1, 0}, {2, 4}, {50, 197}, {100, 399}, {0, -4}, {101, 403}})
        EXPECT_EQ(x(c.frame), c.pixel) << c.frame;
    for (const Case& c : std::vector<Case>{{1, 0}, {1, 1}, {2, 3}, {51, 200}, {100, 399}, {-24, -100}})
        EXPECT_EQ(scroll->pixel2Frame(c.pixel), c.frame) << c.pixel;

    scroll->setRange(7, 7);
    EXPECT_EQ(x(7), 0);
    EXPECT_EQ(x(1000), 0);
    scroll->setRange(9, 3);
    EXPECT_EQ(x(5), 0);

    // Long clips on wide bars do not overflow.
    scroll->setRange(0, 10000000);
    EXPECT_EQ(x(10000000), 399);
    EXPECT_EQ(x(5000000), 199);
}

TEST_F(FrameScrollTest, PixelToFrameReportsTheOldLook)
{
    FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    kvSetAssertionStream(&stream);
    QkvFrameScroll::newLook_ = false;
    EXPECT_EQ(scroll->pixel2Frame(200), 51);
    QkvFrameScroll::newLook_ = true;
    scroll->pixel2Frame(200);
    kvSetAssertionStream(nullptr);

    std::rewind(stream);
    char buffer[512] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
    std::fclose(stream);
    const std::string text(buffer, n);
    EXPECT_NE(text.find("QkvFrameScroll::pixel2Frame"), std::string::npos) << text;
    EXPECT_NE(text.find("Assertion 'newLook_' failed."), std::string::npos) << text;
    EXPECT_EQ(text.find("Assertion"), text.rfind("Assertion")) << text;
}

TEST_F(FrameScrollTest, RulerStepFollowsTheVisibleRange)
{
    struct Case {
        int min;
        int max;
        int step;
    };
    const Case cases[] = {
        {1, 100, 10},      // e = 12.375
        {0, 1000, 100},    // e = 125
        {0, 30, 5},        // e = 3.75
        {0, 20, 2},        // e = 2.5
        {0, 12, 5},        // e = 1.5 exactly: neither 1 nor 2
        {0, 28, 5},        // e = 3.5 exactly
        {0, 8, 1},         // e = 1
        {0, 1, 1},         // e = 0.125
        {100, 180, 5},     // e = 10 is not above 10: m = 5, n = 0
        {0, 100000, 10000},
        {0, 0, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QkvFrameScroll::rulerStep(c.min, c.max), c.step) << c.min << ".." << c.max;
}

TEST_F(FrameScrollTest, RulerTicksAtSeveralZooms)
{
    const QColor fg = foreground();
    ASSERT_NE(fg, kBackground);
    scroll->setValue(-1000, false);    // keep the current marker off the ruler

    // 1..100: a major tick every 10 frames, a minor tick on every frame.
    QImage image = shot();
    for (int frame = 2; frame < 100; ++frame) {
        SCOPED_TRACE(frame);
        if (frame % 10 == 0) {
            EXPECT_EQ(at(image, x(frame), h() - 24), fg);
        } else {
            EXPECT_EQ(at(image, x(frame), h() - 15), kMinorTick);
            EXPECT_EQ(at(image, x(frame), h() - 24), kBackground);
        }
        // Between two frames (4 columns apart) there is nothing.
        EXPECT_EQ(at(image, x(frame) + 2, h() - 15), kBackground);
    }

    // Counts of major and minor tick columns in rows that only ticks touch.
    auto columns = [&](int row, const QColor& colour) {
        const QImage img = shot();
        int count = 0;
        for (int px = 1; px < scroll->width() - 1; ++px)
            count += at(img, px, row) == colour;
        return count;
    };

    struct Zoom {
        int min;
        int max;
        int majors;    // inside columns 1 .. width - 2
        int minors;    // minor ticks that are not also major
    };
    const Zoom zooms[] = {
        {1, 100, 9, 89},      // majors 10..90; minors 2..99 less majors
        {0, 30, 5, 24},       // step 5: majors 5..25, minors every frame 1..29
        {0, 20, 9, 10},       // step 2: majors 2..18, minor step 1
        {1, 1000, 9, 90},     // step 100, minor step 10: 10..990 less majors
    };
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(testing::Message() << z.min << ".." << z.max);
        scroll->setRange(z.min, z.max);
        EXPECT_EQ(columns(h() - 24, fg), z.majors);
        EXPECT_EQ(columns(h() - 15, kMinorTick), z.minors);
    }

    // No ruler without a range.
    scroll->setRange(5, 5);
    EXPECT_EQ(columns(h() - 24, fg), 0);
    EXPECT_EQ(columns(h() - 15, kMinorTick), 0);
}

TEST_F(FrameScrollTest, LabelsOutsideTheLayerAreGreyed)
{
    // The label rows hold only the labels; count their pixels by colour.
    auto labelPixels = [&](int frame, const QColor& colour) {
        const QImage image = shot();
        int count = 0;
        for (int px = std::max(1, x(frame) - 12); px <= std::min(398, x(frame) + 12); ++px)
            for (int row = 0; row < h() - 27; ++row)
                count += at(image, px, row) == colour;
        return count;
    };
    scroll->setValue(-1000, false);
    QFont font = scroll->font();
    EXPECT_GT(labelPixels(50, foreground()), 0);

    scroll->setLayerFrameRange(-1, -1, 20, 60, false, false, false, false, true);
    EXPECT_GT(labelPixels(50, foreground()), 0);
    EXPECT_EQ(labelPixels(80, foreground()), 0);
    EXPECT_GT(labelPixels(80, kMinorTick), 0);

    // Only one end set: nothing is greyed.
    scroll->setLayerFrameRange(-1, -1, 20, -1, false, false, false, false, true);
    EXPECT_GT(labelPixels(80, foreground()), 0);
}

TEST_F(FrameScrollTest, MarkersInTheirColoursWithTheCurrentFrameOnTop)
{
    const QColor inOut(233, 201, 82);
    const QColor current(255, 255, 255);
    const QColor cut(0, 0, 255);
    const QColor marked(128, 128, 0);
    const QColor frameMarker(255, 0, 255);
    const QColor segmentKey(0, 255, 255);
    const QColor clipEnds(255, 0, 0);
    const QColor layerEnds(0, 255, 0);

    scroll->setValue(50, false);
    scroll->setInOutRange(20, 80);
    scroll->setCutFrames({30});
    scroll->setMarkedFrames({45, 50});
    scroll->setFrameMarkers({{35, "m", "t"}});
    scroll->setSegmentKeys({{65, 0.5f}});
    scroll->setLayerFrameRange(10, 90, 15, 85, false, false, false, false, true);

    // In and out marks only when in/out is used.
    QImage image = shot();
    EXPECT_EQ(at(image, x(20), markerRow()), kBackground);
    EXPECT_EQ(at(image, x(80), markerRow()), kBackground);
    scroll->setUseInOut(true);
    image = shot();

    struct Case {
        int frame;
        QColor colour;
    };
    const Case cases[] = {
        {20, inOut}, {80, inOut}, {50, current}, {30, cut}, {45, marked}, {35, frameMarker},
        {65, segmentKey}, {10, clipEnds}, {90, clipEnds}, {15, layerEnds}, {85, layerEnds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        // The line from the top, and the diamond: widest at h - 6, tip at
        // h - 11 and h - 1.
        EXPECT_EQ(at(image, x(c.frame), markerRow()), c.colour);
        EXPECT_EQ(at(image, x(c.frame), h() / 2), c.colour);
        EXPECT_EQ(at(image, x(c.frame) - 3, h() - 6), c.colour);
        EXPECT_EQ(at(image, x(c.frame) + 3, h() - 6), c.colour);
        EXPECT_EQ(at(image, x(c.frame), h() - 2), c.colour);
        EXPECT_NE(at(image, x(c.frame) - 3, h() - 12), c.colour);
    }

    // Markers outside the visible range are not drawn.
    scroll->setInOutRange(0, 150);
    scroll->setValue(101, false);
    image = shot();
    for (int px = 0; px < scroll->width(); ++px) {
        EXPECT_NE(at(image, px, markerRow()), inOut) << px;
        EXPECT_NE(at(image, px, markerRow()), current) << px;
    }
}

TEST_F(FrameScrollTest, BandsOfFrameRunsAndTheirEndMarkers)
{
    const QColor missing(128, 0, 0);
    const QColor processed(0, 64, 128);
    const QColor secondary(64, 32, 0);
    scroll->setValue(-1000, false);
    scroll->setMissingFrames({40, 41, 60, 70, 71, 72});
    scroll->setProcessedFrames({10, 11, 12, 13, 14});
    scroll->setSecondaryProcessedFrames({80, 81, 82, 83});
    const QImage image = shot();
    const int band = h() - 16;

    // Two missing frames: a band from the first column to one before the
    // second, and a marker at each.
    for (int px = x(40) + 1; px < x(41); ++px)
        EXPECT_EQ(at(image, px, band), missing) << px;
    EXPECT_EQ(at(image, x(41) + 1, band), kBackground);
    EXPECT_EQ(at(image, x(40), markerRow()), missing);
    EXPECT_EQ(at(image, x(41), markerRow()), missing);

    // One missing frame: a marker and no band.
    EXPECT_EQ(at(image, x(60), markerRow()), missing);
    EXPECT_EQ(at(image, x(60) + 1, band), kBackground);
    EXPECT_EQ(at(image, x(60) - 1, band), kBackground);

    // A run of three: markers at its ends only, band across it.
    EXPECT_EQ(at(image, x(70), markerRow()), missing);
    EXPECT_EQ(at(image, x(71), markerRow()), kBackground);
    EXPECT_EQ(at(image, x(72), markerRow()), missing);
    EXPECT_EQ(at(image, x(71) + 1, band), missing);

    // Processed and secondary processed bands are dotted: some pixels of
    // the colour, some of the background, none beyond the run.
    auto dotted = [&](int first, int last, const QColor& colour) {
        int on = 0;
        int off = 0;
        for (int px = x(first) + 1; px < x(last); ++px) {
            for (int row = h() - 20; row <= h() - 12; ++row) {
                if (row == h() - 11 || px % 4 == x(first) % 4)
                    continue;
                const QColor c = at(image, px, row);
                on += c == colour;
                off += c == kBackground;
            }
        }
        EXPECT_GT(on, 0);
        EXPECT_GT(off, 0);
    };
    dotted(10, 14, processed);
    dotted(80, 83, secondary);
    EXPECT_EQ(at(image, x(10), markerRow()), processed);
    EXPECT_EQ(at(image, x(12), markerRow()), kBackground);
    EXPECT_EQ(at(image, x(14), markerRow()), processed);
    // Secondary processed frames have no markers.
    EXPECT_EQ(at(image, x(80), markerRow()), kBackground);
}

TEST_F(FrameScrollTest, CachedFrameRows)
{
    const QColor first(0, 160, 0);
    const QColor second(0, 100, 0);
    scroll->setValue(-1000, false);
    const UniqueId id = UniqueId::createRandom();
    QkvFrameScroll::CachedFrameMap a;
    for (int k : {0, 1, 2, 3, 4, 6, 7})
        a[k] = id;
    a[5] = UniqueId();    // nil: not cached
    QkvFrameScroll::CachedFrameMap b;
    b[20] = id;
    b[22] = id;           // a gap at 21 splits the run
    scroll->setCachedFrames(a, b);
    const QImage image = shot();
    const int half = (x(2) - x(1)) / 2;
    ASSERT_EQ(half, 2);

    // Offset k covers the columns from x(min + k) - half to
    // x(min + k + 1) - half - 1: frames are centred on their columns.
    auto covers = [&](const QColor& colour, int row, int k) {
        for (int px = std::max(1, x(1 + k) - half); px <= x(2 + k) - half - 1; ++px)
            if (at(image, px, row) != colour)
                return false;
        return true;
    };
    for (int row : {h() - 10, h() - 7}) {
        for (int k : {0, 1, 2, 3, 4, 6, 7})
            EXPECT_TRUE(covers(first, row, k)) << k;
        EXPECT_TRUE(covers(kBackground, row, 5));
        EXPECT_TRUE(covers(kBackground, row, 8));
    }
    EXPECT_EQ(at(image, x(3), h() - 4), kBackground);
    for (int row : {h() - 5, h() - 2}) {
        EXPECT_TRUE(covers(second, row, 20));
        EXPECT_TRUE(covers(kBackground, row, 21));
        EXPECT_TRUE(covers(second, row, 22));
        EXPECT_TRUE(covers(kBackground, row, 23));
    }
    // The rows stay inside their bands.
    EXPECT_EQ(at(image, x(3), h() - 11), foreground());
    EXPECT_EQ(at(image, x(3) + 1, h() - 12), kBackground);
}

TEST_F(FrameScrollTest, ScrubbingEmitsEachFrameAndOneChangeOnRelease)
{
    QSignalSpy dragged(scroll.get(), &QkvFrameScroll::valueDragged);
    QSignalSpy changed(scroll.get(), &QkvFrameScroll::valueChanged);
    const int start = columnOf(1);
    const int target = columnOf(50);
    ASSERT_GT(start, -1);
    ASSERT_GT(target, start);

    // Column 0 does not start a scrub (x must be inside the widget).
    QTest::mousePress(scroll.get(), Qt::LeftButton, {}, QPoint(0, 20));
    QTest::mouseMove(scroll.get(), QPoint(target, 20));
    QTest::mouseRelease(scroll.get(), Qt::LeftButton, {}, QPoint(target, 20));
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(scroll->value(), 1);

    QTest::mousePress(scroll.get(), Qt::LeftButton, {}, QPoint(std::max(start, 1), 20));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    for (int px = std::max(start, 1) + 1; px <= target; ++px)
        QTest::mouseMove(scroll.get(), QPoint(px, 20));
    EXPECT_TRUE(changed.isEmpty());
    QTest::mouseRelease(scroll.get(), Qt::LeftButton, {}, QPoint(target, 20));

    std::vector<int> expected;
    for (int f = 2; f <= 50; ++f)
        expected.push_back(f);
    EXPECT_EQ(ints(dragged), expected);
    EXPECT_EQ(ints(changed), std::vector<int>{50});
    EXPECT_EQ(scroll->value(), 50);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Dragging past the ends clamps to the visible range.
    dragged.clear();
    changed.clear();
    QTest::mousePress(scroll.get(), Qt::LeftButton, {}, QPoint(target, 20));
    QTest::mouseMove(scroll.get(), QPoint(2000, 20));
    QTest::mouseMove(scroll.get(), QPoint(-500, 20));
    QTest::mouseRelease(scroll.get(), Qt::LeftButton, {}, QPoint(-500, 20));
    EXPECT_EQ(ints(dragged), (std::vector<int>{100, 1}));
    EXPECT_EQ(ints(changed), std::vector<int>{1});
}

TEST_F(FrameScrollTest, PressWhileAnotherButtonIsHeldIsIgnored)
{
    QSignalSpy dragged(scroll.get(), &QkvFrameScroll::valueDragged);
    QSignalSpy ranged(scroll.get(), &QkvFrameScroll::rangeChanged);
    QTest::mousePress(scroll.get(), Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(ints(dragged), std::vector<int>{51});
    // The right button joins: no pan starts.
    QTest::mousePress(scroll.get(), Qt::RightButton, {}, QPoint(100, 20));
    EXPECT_TRUE(ranged.isEmpty());
    QTest::mouseRelease(scroll.get(), Qt::RightButton, {}, QPoint(100, 20));
    QTest::mouseRelease(scroll.get(), Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(scroll->minValue(), 1);
    EXPECT_EQ(scroll->maxValue(), 100);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameScrollTest, ScrubLeavesAnOverrideCursorItDidNotSet)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QTest::mousePress(scroll.get(), Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseRelease(scroll.get(), Qt::LeftButton, {}, QPoint(220, 20));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameScrollTest, ReadOnlyPassesTheMouseToItsParent)
{
    class Parent : public QWidget {
    public:
        int presses = 0;
        int releases = 0;
    protected:
        void mousePressEvent(QMouseEvent*) override { ++presses; }
        void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    };
    Parent parent;
    auto* child = new QkvFrameScroll(&parent);
    child->resize(400, 40);
    parent.resize(400, 40);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    child->setReadOnly(true);
    QSignalSpy dragged(child, &QkvFrameScroll::valueDragged);
    QSignalSpy changed(child, &QkvFrameScroll::valueChanged);
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(200, 20));
    QTest::mousePress(child, Qt::RightButton, {}, QPoint(200, 20));
    QTest::mouseRelease(child, Qt::RightButton, {}, QPoint(100, 20));
    EXPECT_EQ(parent.presses, 2);
    EXPECT_EQ(parent.releases, 2);
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(child->value(), 1);
    EXPECT_EQ(child->minValue(), 1);
}

TEST_F(FrameScrollTest, PanningKeepsTheGrabbedFrameUnderTheCursorWithinTheClip)
{
    scroll->setClipRange(1, 200);
    scroll->setValue(30, false);
    QSignalSpy ranged(scroll.get(), &QkvFrameScroll::rangeChanged);
    QSignalSpy dragged(scroll.get(), &QkvFrameScroll::valueDragged);
    QSignalSpy changed(scroll.get(), &QkvFrameScroll::valueChanged);

    QTest::mousePress(scroll.get(), Qt::RightButton, {}, QPoint(200, 20));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    const int anchor = 51;
    QTest::mouseMove(scroll.get(), QPoint(100, 20));
    EXPECT_EQ(scroll->minValue(), 26);
    EXPECT_EQ(scroll->maxValue(), 125);
    EXPECT_EQ(scroll->pixel2Frame(100), anchor);

    // Far to the left: stops with the end of the visible range at the
    // clip end.
    QTest::mouseMove(scroll.get(), QPoint(-400, 20));
    EXPECT_EQ(scroll->minValue(), 101);
    EXPECT_EQ(scroll->maxValue(), 200);
    QTest::mouseRelease(scroll.get(), Qt::RightButton, {}, QPoint(-400, 20));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The press, two moves and the release each announce the range; the
    // value is carried unchanged and committed once.
    ASSERT_EQ(ranged.count(), 4);
    EXPECT_EQ(ranged.at(0).at(0).toInt(), 1);
    EXPECT_EQ(ranged.at(0).at(1).toInt(), 100);
    EXPECT_EQ(ranged.at(1).at(0).toInt(), 26);
    EXPECT_EQ(ranged.at(3).at(1).toInt(), 200);
    EXPECT_EQ(ints(dragged), (std::vector<int>{30, 30, 30, 30}));
    EXPECT_EQ(ints(changed), std::vector<int>{30});
    EXPECT_EQ(scroll->value(), 30);

    // Back past the clip start.
    QTest::mousePress(scroll.get(), Qt::RightButton, {}, QPoint(10, 20));
    QTest::mouseMove(scroll.get(), QPoint(2000, 20));
    QTest::mouseRelease(scroll.get(), Qt::RightButton, {}, QPoint(2000, 20));
    EXPECT_EQ(scroll->minValue(), 1);
    EXPECT_EQ(scroll->maxValue(), 100);
}

TEST_F(FrameScrollTest, PanningAVisibleRangeWiderThanTheClipKeepsTheClipStart)
{
    scroll->setClipRange(20, 60);
    scroll->setRange(1, 100);
    QTest::mousePress(scroll.get(), Qt::RightButton, {}, QPoint(200, 20));
    QTest::mouseMove(scroll.get(), QPoint(100, 20));
    QTest::mouseRelease(scroll.get(), Qt::RightButton, {}, QPoint(100, 20));
    EXPECT_EQ(scroll->minValue(), 20);
    EXPECT_EQ(scroll->maxValue(), 119);
}

TEST_F(FrameScrollTest, ZoomingKeepsTheFirstFrameAndTheAnchoredFrame)
{
    scroll->setClipRange(1, 1000);
    QSignalSpy ranged(scroll.get(), &QkvFrameScroll::rangeChanged);
    QTest::mousePress(scroll.get(), Qt::MiddleButton, {}, QPoint(200, 20));
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    // Anchor: frame 51, 50 frames after the first.
    QTest::mouseMove(scroll.get(), QPoint(100, 20));
    EXPECT_EQ(scroll->minValue(), 1);
    EXPECT_EQ(scroll->maxValue(), 201);
    EXPECT_EQ(scroll->pixel2Frame(100), 51);

    // Within 10 columns of the left edge nothing happens.
    const int before = ranged.count();
    QTest::mouseMove(scroll.get(), QPoint(10, 20));
    EXPECT_EQ(ranged.count(), before);
    EXPECT_EQ(scroll->maxValue(), 201);

    // Zooming out is limited by the clip end.
    QTest::mouseMove(scroll.get(), QPoint(11, 20));
    EXPECT_EQ(scroll->maxValue(), 1000);
    QTest::mouseMove(scroll.get(), QPoint(400, 20));
    EXPECT_EQ(scroll->maxValue(), 51);
    QTest::mouseRelease(scroll.get(), Qt::MiddleButton, {}, QPoint(400, 20));
    EXPECT_EQ(scroll->minValue(), 1);
    EXPECT_EQ(scroll->maxValue(), 51);
    EXPECT_EQ(ranged.last().at(1).toInt(), 51);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameScrollTest, ZoomAnchoredAtTheFirstFrameCollapsesTheRange)
{
    scroll->setClipRange(1, 1000);
    QTest::mousePress(scroll.get(), Qt::MiddleButton, {}, QPoint(1, 20));
    QTest::mouseMove(scroll.get(), QPoint(100, 20));
    QTest::mouseRelease(scroll.get(), Qt::MiddleButton, {}, QPoint(100, 20));
    EXPECT_EQ(scroll->minValue(), 1);
    EXPECT_EQ(scroll->maxValue(), 1);

    // Nothing more to scrub, pan or zoom until the owner sets a range.
    QSignalSpy dragged(scroll.get(), &QkvFrameScroll::valueDragged);
    QSignalSpy changed(scroll.get(), &QkvFrameScroll::valueChanged);
    QSignalSpy ranged(scroll.get(), &QkvFrameScroll::rangeChanged);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(scroll.get(), button, {}, QPoint(200, 20));
        QTest::mouseMove(scroll.get(), QPoint(300, 20));
        QTest::mouseRelease(scroll.get(), button, {}, QPoint(300, 20));
    }
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(ranged.isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Painting without a range still works.
    EXPECT_EQ(QColor(shot().pixel(200, 5)), kBackground);
}

TEST_F(FrameScrollTest, ClipRangeClampsTheVisibleRange)
{
    QSignalSpy ranged(scroll.get(), &QkvFrameScroll::rangeChanged);
    scroll->setClipRange(1, 500);    // 1..100 lies inside: unchanged
    EXPECT_TRUE(ranged.isEmpty());

    scroll->setClipRange(10, 50);
    ASSERT_EQ(ranged.count(), 1);
    EXPECT_EQ(ranged.at(0).at(0).toInt(), 10);
    EXPECT_EQ(ranged.at(0).at(1).toInt(), 50);
    EXPECT_EQ(scroll->minValue(), 10);
    EXPECT_EQ(scroll->maxValue(), 50);

    scroll->setClipRange(30, 40);
    EXPECT_EQ(scroll->minValue(), 30);
    EXPECT_EQ(scroll->maxValue(), 40);
    int start = 0;
    int end = 0;
    scroll->getClipRange(start, end);
    EXPECT_EQ(start, 30);
    EXPECT_EQ(end, 40);
}

TEST_F(FrameScrollTest, ArrowsStepTheValueWithinTheRange)
{
    scroll->setShowArrows(QkvFrameScroll::BOTH_ARROWS);
    // 40 high with a border of 1: 38-pixel square boxes at both ends.
    EXPECT_EQ(scroll->leftArrowBox(), QRect(1, 1, 38, 38));
    EXPECT_EQ(scroll->rightArrowBox(), QRect(361, 1, 38, 38));
    EXPECT_EQ(scroll->trackLeft(), 38);
    EXPECT_EQ(scroll->trackRight(), 361);

    QSignalSpy changed(scroll.get(), &QkvFrameScroll::valueChanged);
    scroll->setValue(2, false);
    QTest::mouseClick(scroll.get(), Qt::LeftButton, {}, QPoint(10, 20));
    QTest::mouseClick(scroll.get(), Qt::LeftButton, {}, QPoint(10, 20));    // at the minimum
    EXPECT_EQ(scroll->value(), 1);
    scroll->setValue(99, false);
    QTest::mouseClick(scroll.get(), Qt::LeftButton, {}, QPoint(390, 20));
    QTest::mouseClick(scroll.get(), Qt::LeftButton, {}, QPoint(390, 20));
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_EQ(ints(changed), (std::vector<int>{1, 100}));

    // Icons larger than the box widen it.
    QPixmap big(48, 48);
    big.fill(Qt::red);
    scroll->setLeftArrowIconSet(QIcon(big));
    EXPECT_GE(scroll->leftArrowBox().width(), 16 + 3);

    // Without arrows the boxes are empty and the track spans the widget.
    scroll->setShowArrows(QkvFrameScroll::NO_ARROWS);
    EXPECT_EQ(scroll->trackLeft(), 0);
    EXPECT_EQ(scroll->trackRight(), 399);
}

TEST_F(FrameScrollTest, BorderWidthTakesEffectAtTheNextResize)
{
    scroll->setBorderWidth(5);
    EXPECT_EQ(scroll->trackLeft(), 0);
    EXPECT_EQ(scroll->trackRight(), 399);
    scroll->resize(300, 40);
    QApplication::processEvents();
    EXPECT_EQ(scroll->trackLeft(), 4);
    EXPECT_EQ(scroll->trackRight(), 295);
}

TEST_F(FrameScrollTest, SizeHintsFollowTheLabels)
{
    class TimecodeLike : public QkvFrameScroll {
    public:
        QString frameText(int frame) const override { return QString("00:00:00:%1").arg(frame, 2, 10, QChar('0')); }
    };
    TimecodeLike timecode;
    QkvFrameScroll plain;
    EXPECT_GT(timecode.labelSizeHint().width(), plain.labelSizeHint().width());

    const QSize label = plain.labelSizeHint();
    const QFontMetrics metrics(plain.font());
    EXPECT_EQ(label.width(), std::max(metrics.boundingRect("1").width(), metrics.boundingRect("100").width()) + 40);
    EXPECT_EQ(label.height(), metrics.boundingRect("100").height() + 6);
    EXPECT_EQ(plain.minimumSizeHint(), label + QSize(4, 4));

    plain.setMinThumbSize(QSize(500, 50));
    EXPECT_EQ(plain.minimumSizeHint(), QSize(502, 52));
    plain.setShowArrows(QkvFrameScroll::BOTH_ARROWS);
    EXPECT_EQ(plain.minimumSizeHint(), QSize(500 + 50 + 50 + 2, 52));
}

TEST_F(FrameScrollTest, ToolTipShowsTheLastMarkerAtTheFrame)
{
    scroll->setFrameMarkers({{51, "Marker 1", "first"}, {51, "Marker 2", "second  \n"}, {52, "Other", "x"}});
    const QPoint pos(200, 5);    // frame 51
    QHelpEvent event(QEvent::ToolTip, pos, scroll->mapToGlobal(pos));
    EXPECT_TRUE(QApplication::sendEvent(scroll.get(), &event));
    EXPECT_EQ(QToolTip::text(), "Marker 2\n\nsecond");

    // A frame without a marker hides the tip.
    QHelpEvent empty(QEvent::ToolTip, QPoint(100, 5), scroll->mapToGlobal(QPoint(100, 5)));
    QApplication::sendEvent(scroll.get(), &empty);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));

    // Read-only scrolls still show tips.
    scroll->setReadOnly(true);
    QHelpEvent again(QEvent::ToolTip, pos, scroll->mapToGlobal(pos));
    QApplication::sendEvent(scroll.get(), &again);
    EXPECT_EQ(QToolTip::text(), "Marker 2\n\nsecond");
    QToolTip::hideText();
}

TEST_F(FrameScrollTest, GrabMouseSettingFromTheEnvironment)
{
    struct Case {
        const char* value;    // null: unset
        bool expected;
        const char* logged;   // null: nothing logged
    };
    const Case cases[] = {
        {"TRUE", true, "Grab mouse set to true"},
        {nullptr, true, nullptr},    // unset keeps the last value
        {"yes", false, "Grab mouse set to false"},
        {"True", true, "Grab mouse set to true"},
        {"", false, "Grab mouse set to false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const size_t before = scratch->logText().size();
        if (c.value)
            setenv("ORBELUND_GRAB_MOUSE", c.value, 1);
        else
            unsetenv("ORBELUND_GRAB_MOUSE");
        QkvFrameScroll built;
        EXPECT_EQ(QkvFrameScroll::grabMouseEnabled(), c.expected);
        const std::string added = scratch->logText().substr(before);
        if (c.logged) {
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        } else {
            EXPECT_TRUE(added.empty()) << added;
        }
    }

    // With grabbing on, a drag holds the mouse until release.
    setenv("ORBELUND_GRAB_MOUSE", "true", 1);
    QkvFrameScroll grabbing;
    unsetenv("ORBELUND_GRAB_MOUSE");
    grabbing.resize(400, 40);
    grabbing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grabbing));
    QTest::mousePress(&grabbing, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(QWidget::mouseGrabber(), &grabbing);
    QTest::mouseRelease(&grabbing, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

    setenv("ORBELUND_GRAB_MOUSE", "false", 1);
    QkvFrameScroll reset;
    unsetenv("ORBELUND_GRAB_MOUSE");
    EXPECT_FALSE(QkvFrameScroll::grabMouseEnabled());
}
