#include "qkv/QkvPixmapButton.h"
#include "qkv/QkvToolButton.h"

#include "utils/KvAssert.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<QIcon> makeIcons(int count)
{
    std::vector<QIcon> icons;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap(16, 16);
        pixmap.fill(QColor(i * 40, 0, 0));
        icons.emplace_back(pixmap);
    }
    return icons;
}

// Which of the given icons the button shows, -1 for none of them.
int shownFrame(const QToolButton& button, const std::vector<QIcon>& icons)
{
    const qint64 key = button.icon().cacheKey();
    for (size_t i = 0; i < icons.size(); ++i)
        if (icons[i].cacheKey() == key)
            return static_cast<int>(i);
    return -1;
}

void tick(QkvToolButton& button)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&button, "slotTimeout", Qt::DirectConnection));
}

void send(QWidget& widget, QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {})
{
    const QPointF local(5, 5);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget.mapToGlobal(local), button, held, modifiers);
    QApplication::sendEvent(&widget, &event);
}

QPixmap picture(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::green);
    return pixmap;
}

} // namespace

TEST(QkvToolButton, AnimationLoopsOverAllButTheRestingPicture)
{
    testApplication();
    QkvToolButton button(nullptr, "render");
    EXPECT_EQ(button.objectName(), "render");
    const std::vector<QIcon> icons = makeIcons(5);
    button.setAnimatedIconSet(5, icons.data(), 500);
    EXPECT_EQ(shownFrame(button, icons), 0);

    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        tick(button);
        seen.push_back(shownFrame(button, icons));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 1, 2}));

    button.setAnimated(false);
    EXPECT_EQ(shownFrame(button, icons), 0);
    tick(button);
    EXPECT_EQ(shownFrame(button, icons), 1) << "a new start begins again at 1";
}

TEST(QkvToolButton, TimerDrivesTheAnimationUntilStopped)
{
    testApplication();
    QkvToolButton button(nullptr, nullptr);
    const std::vector<QIcon> icons = makeIcons(4);
    button.setAnimatedIconSet(4, icons.data(), 5);
    button.setAnimated(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownFrame(button, icons) == 3; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownFrame(button, icons) == 1; }, 2000));

    // A new set while running: back to the resting picture, timer still on.
    const std::vector<QIcon> others = makeIcons(3);
    button.setAnimatedIconSet(3, others.data(), 5);
    EXPECT_EQ(shownFrame(button, others), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownFrame(button, others) == 2; }, 2000));

    button.setAnimated(false);
    EXPECT_EQ(shownFrame(button, others), 0);
    QTest::qWait(50);
    EXPECT_EQ(shownFrame(button, others), 0) << "stopped animation stays at rest";
}

TEST(QkvToolButton, TooFewIconsAreReportedAndNeverIndexedPastTheSet)
{
    testApplication();
    FILE* report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    kvSetAssertionStream(&report);

    QkvToolButton button(nullptr, nullptr);
    const std::vector<QIcon> icons = makeIcons(2);
    for (int count : {2, 1}) {
        button.setAnimatedIconSet(count, icons.data(), 10);
        EXPECT_EQ(shownFrame(button, icons), 0);
        for (int i = 0; i < 3; ++i)
            tick(button);
        EXPECT_NE(shownFrame(button, icons), -1);
    }
    const qint64 before = button.icon().cacheKey();
    button.setAnimatedIconSet(0, nullptr, 10);
    tick(button);
    button.setAnimated(false);
    EXPECT_EQ(button.icon().cacheKey(), before) << "an empty set leaves the shown icon alone";

    kvSetAssertionStream(nullptr);
    std::rewind(report);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, report), nullptr);
    const std::string text = line;
    EXPECT_NE(text.find("QkvToolButton::setAnimatedIconSet"), std::string::npos) << text;
    EXPECT_NE(text.find("Assertion 'num>=3' failed."), std::string::npos) << text;
    std::fclose(report);
}

TEST(QkvToolButton, SetAnimatedWithoutIconsOnlyRunsTheTimer)
{
    testApplication();
    QkvToolButton button(nullptr, nullptr);
    const QIcon plain = makeIcons(1)[0];
    button.setIcon(plain);
    button.setAnimated(true);
    QTest::qWait(20);
    button.setAnimated(false);
    EXPECT_EQ(button.icon().cacheKey(), plain.cacheKey());
}

TEST(QkvToolButton, RightPressPopsUpTheMenuOnly)
{
    testApplication();
    QkvToolButton button(nullptr, nullptr);
    button.resize(30, 30);
    button.show();
    QSignalSpy pressed(&button, &QToolButton::pressed);

    send(button, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(button.isDown()) << "without a menu the right button does nothing";
    send(button, QEvent::MouseButtonRelease, Qt::RightButton);

    QMenu menu;
    menu.addAction("Render");
    button.setPopupMenu(&menu);
    send(button, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_FALSE(button.isDown());
    menu.hide();
    send(button, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(pressed.count(), 0);

    send(button, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_FALSE(menu.isVisible()) << "the left button never opens the menu";
    EXPECT_TRUE(button.isDown());
    send(button, QEvent::MouseButtonRelease, Qt::LeftButton);

    button.setPopupMenu(nullptr);
    send(button, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_FALSE(menu.isVisible());
}

TEST(QkvToolButton, DoubleClickSignalsOnceAfterTheSecondPress)
{
    testApplication();
    QkvToolButton button(nullptr, nullptr);
    button.resize(30, 30);
    button.show();
    std::vector<std::string> order;
    QObject::connect(&button, &QToolButton::pressed, [&] { order.push_back("pressed"); });
    QObject::connect(&button, &QkvToolButton::doubleClicked, [&] { order.push_back("double"); });

    send(button, QEvent::MouseButtonPress, Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, Qt::LeftButton);
    send(button, QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(button, QEvent::MouseButtonRelease, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"pressed", "pressed", "double"}));
}

TEST(QkvPixmapButton, SizeHintFollowsThePictureWithinItsSizeClass)
{
    testApplication();
    struct Case
    {
        QSize picture;
        int iconHeight;
        QSize hint;
    };
    const std::vector<Case> cases = {
        {{16, 16}, 16, {16, 16}},
        {{8, 8}, 16, {16, 16}},
        {{20, 10}, 16, {20, 16}},
        {{40, 40}, 16, {22, 22}},
        {{40, 40}, 22, {22, 22}},
        {{40, 40}, 23, {32, 32}},
        {{30, 30}, 32, {30, 30}},
        {{64, 32}, 32, {32, 16}},
    };
    for (const Case& c : cases) {
        QkvPixmapButton button(nullptr, picture(c.picture.width(), c.picture.height()), QPixmap(), "arrow");
        button.setIconSize(QSize(c.iconHeight, c.iconHeight));
        EXPECT_EQ(button.sizeHint(), c.hint) << c.picture.width() << "x" << c.picture.height() << " at " << c.iconHeight;
    }
}

TEST(QkvPixmapButton, HoldsNormalAndHoveredPictures)
{
    testApplication();
    QPixmap hovered(16, 16);
    hovered.fill(Qt::red);
    QkvPixmapButton button(nullptr, picture(16, 16), hovered, "arrow");
    EXPECT_EQ(button.objectName(), "arrow");
    EXPECT_EQ(button.backgroundRole(), QPalette::Window);
    const QImage normal = button.icon().pixmap(QSize(16, 16), 1.0, QIcon::Normal, QIcon::Off).toImage();
    const QImage active = button.icon().pixmap(QSize(16, 16), 1.0, QIcon::Active, QIcon::Off).toImage();
    EXPECT_EQ(QColor(normal.pixel(8, 8)), QColor(Qt::green));
    EXPECT_EQ(QColor(active.pixel(8, 8)), QColor(Qt::red));
}

TEST(QkvPixmapButton, RemembersModifiersOfTheLastPress)
{
    testApplication();
    QkvPixmapButton button(nullptr, picture(16, 16), QPixmap(), nullptr);
    button.resize(16, 16);
    button.show();
    QSignalSpy clicked(&button, &QToolButton::clicked);
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool shift, control, alt;
    };
    const std::vector<Case> cases = {
        {Qt::ShiftModifier, true, false, false},
        {Qt::ControlModifier | Qt::AltModifier, false, true, true},
        {Qt::NoModifier, false, false, false},
        {Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, true, true, true},
    };
    for (const Case& c : cases) {
        send(button, QEvent::MouseButtonPress, Qt::LeftButton, c.modifiers);
        send(button, QEvent::MouseButtonRelease, Qt::LeftButton);
        // Still the press's values after a release without modifiers.
        EXPECT_EQ(button.shiftDown_, c.shift);
        EXPECT_EQ(button.controlDown_, c.control);
        EXPECT_EQ(button.altDown_, c.alt);
    }
    EXPECT_EQ(clicked.count(), static_cast<int>(cases.size()));
}
