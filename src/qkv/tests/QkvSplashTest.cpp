#include "qkv/QkvSplash.h"

#include "utils/KvAssert.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QBuffer>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

QByteArray png(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

SplashElement image(const QByteArray& bytes, int placement)
{
    SplashElement element;
    element.kind_ = SplashElement::Image;
    element.placement_ = placement;
    element.data_ = reinterpret_cast<const unsigned char*>(bytes.constData());
    element.size_ = static_cast<int>(bytes.size());
    return element;
}

SplashElement strip(const QByteArray& bytes, int frameWidth, int placement)
{
    SplashElement element = image(bytes, placement);
    element.kind_ = SplashElement::Strip;
    element.frameWidth_ = frameWidth;
    return element;
}

SplashElement text(const QString& words, int placement)
{
    SplashElement element;
    element.kind_ = SplashElement::Text;
    element.placement_ = placement;
    element.text_ = words;
    return element;
}

int visibleFrame(const QGraphicsItemGroup* group)
{
    const QList<QGraphicsItem*> frames = group->childItems();
    int found = -1;
    for (int i = 0; i < frames.size(); ++i) {
        if (frames.at(i)->isVisible()) {
            EXPECT_EQ(found, -1) << "only one frame shows at a time";
            found = i;
        }
    }
    return found;
}

void tick(QkvSplash& splash)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&splash, "slotTimer", Qt::DirectConnection));
}

} // namespace

TEST(QkvSplash, CoversThePrimaryScreenWithADarkFramelessView)
{
    testApplication();
    QkvSplash splash({});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(splash.geometry(), screen);
    EXPECT_EQ(splash.scene()->sceneRect(), QRectF(0, 0, screen.width(), screen.height()));
    EXPECT_EQ(splash.scene()->backgroundBrush().color(), QColor(40, 40, 40));
    EXPECT_EQ(splash.windowFlags() & QkvSplash::kWindowFlags, QkvSplash::kWindowFlags);
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(splash.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(splash.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(splash.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(splash.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(splash.isVisible()) << "created hidden";

    // A list without strips still runs its timer; ticks change nothing.
    QTimer* timer = splash.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 250);
    tick(splash);

    splash.showSplash();
    EXPECT_TRUE(splash.isVisible());
    splash.slotClose();
    EXPECT_FALSE(splash.isVisible());
}

TEST(QkvSplash, BuildsOneItemPerElementInOrder)
{
    testApplication();
    const QByteArray logo = png(64, 64);
    const QByteArray reel = png(640, 32);
    const QByteArray junk("not a picture at all");
    std::vector<SplashElement> list = {
        image(logo, 1),
        text("Version 2026.1", 0),
        strip(reel, 64, 3),
        image(junk, 2),
    };
    QkvSplash splash(QList<SplashElement>(list.begin(), list.end()));

    const QList<QGraphicsItem*>& items = splash.splashItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(splash.placements(), (QList<int>{1, 0, 3, 2}));
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->zValue(), i) << "later elements lie on top";
        EXPECT_EQ(items[i]->scene(), splash.scene());
    }

    auto* picture = qgraphicsitem_cast<QGraphicsPixmapItem*>(items[0]);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(64, 64));

    auto* words = qgraphicsitem_cast<QGraphicsTextItem*>(items[1]);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->toPlainText(), "Version 2026.1");
    EXPECT_EQ(words->font().family(), "Lucida Sans Unicode");
    EXPECT_EQ(words->font().pointSize(), 10);
    EXPECT_EQ(words->defaultTextColor(), QColor(200, 200, 200));

    ASSERT_EQ(splash.strips().size(), 1);
    EXPECT_EQ(static_cast<QGraphicsItem*>(splash.strips()[0]), items[2]);
    const QList<QGraphicsItem*> frames = items[2]->childItems();
    ASSERT_EQ(frames.size(), 10);
    for (QGraphicsItem* frame : frames)
        EXPECT_EQ(qgraphicsitem_cast<QGraphicsPixmapItem*>(frame)->pixmap().size(), QSize(64, 32));
    EXPECT_EQ(visibleFrame(splash.strips()[0]), 0);

    // Bytes that do not decode give an empty picture, silently.
    auto* empty = qgraphicsitem_cast<QGraphicsPixmapItem*>(items[3]);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->pixmap().isNull());
}

TEST(QkvSplash, StripsCycleThroughTheirFrames)
{
    testApplication();
    const QByteArray reel = png(640, 32);
    const QByteArray ragged = png(100, 10);
    QkvSplash splash({strip(reel, 64, 2), strip(ragged, 30, 2)});
    ASSERT_EQ(splash.strips().size(), 2);
    EXPECT_EQ(splash.strips()[1]->childItems().size(), 4) << "a last partial frame still counts";

    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
        tick(splash);
        seen.push_back(visibleFrame(splash.strips()[0]));
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    EXPECT_EQ(visibleFrame(splash.strips()[1]), 10 % 4);

    // The view's own timer drives the same animation.
    const int before = visibleFrame(splash.strips()[0]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return visibleFrame(splash.strips()[0]) != before; }, 3000));
}

TEST(QkvSplash, StripWithoutAFrameWidthIsOneFrame)
{
    testApplication();
    const QByteArray reel = png(120, 20);
    const QByteArray junk("xx");
    QkvSplash splash({strip(reel, 0, 2), strip(reel, -5, 2), strip(junk, 10, 2)});
    ASSERT_EQ(splash.strips().size(), 3);
    EXPECT_EQ(splash.strips()[0]->childItems().size(), 1);
    EXPECT_EQ(splash.strips()[1]->childItems().size(), 1);
    EXPECT_EQ(splash.strips()[2]->childItems().size(), 0);
    tick(splash);
    EXPECT_EQ(visibleFrame(splash.strips()[0]), 0);
}

TEST(QkvSplash, AnchorsItemsWheneverTheViewIsResized)
{
    testApplication();
    const QByteArray square = png(64, 64);
    const QByteArray wide = png(101, 31);
    std::vector<SplashElement> list;
    for (int placement = 0; placement <= 5; ++placement)
        list.push_back(image(square, placement));
    list.push_back(image(wide, 1));
    list.push_back(image(wide, 3));
    QkvSplash splash(QList<SplashElement>(list.begin(), list.end()));
    splash.show();

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case
    {
        QSize view;
        std::vector<QPointF> positions;
    };
    const std::vector<Case> cases = {
        {{1920, 1080},
         {{1856, 1016}, {928, 508}, {0, 0}, {928, 896}, {26, 107}, {0, 1016}, {909, 524}, {909, 896}}},
        // Odd sizes: halves are cut towards zero, placement 3 divides whole numbers.
        {{1001, 701},
         {{937, 637}, {468, 318}, {0, 0}, {468, 706}, {26, 107}, {0, 637}, {450, 335}, {450, 706}}},
        // Smaller than the picture: negative positions, cut towards zero.
        {{51, 41}, {{-13, -23}, {-6, -11}, {0, 0}, {-6, 376}, {26, 107}, {0, -23}, {-25, 5}, {-25, 376}}},
    };
    for (const Case& c : cases) {
        splash.move(150, 40);
        splash.resize(c.view);
        QCoreApplication::processEvents();
        EXPECT_EQ(splash.size(), c.view);
        EXPECT_EQ(splash.pos(), screen.topLeft()) << "the view stays at the screen origin";
        for (size_t i = 0; i < c.positions.size(); ++i)
            EXPECT_EQ(splash.splashItems()[static_cast<int>(i)]->pos(), c.positions[i])
                << c.view.width() << "x" << c.view.height() << " item " << i;
    }
}

TEST(QkvSplash, UnknownKindsAndPlacementsAreReported)
{
    testApplication();
    FILE* report = std::tmpfile();
    ASSERT_NE(report, nullptr);
    kvSetAssertionStream(&report);

    const QByteArray square = png(10, 10);
    SplashElement odd = text("odd", 1);
    odd.kind_ = 7;
    QkvSplash splash({odd, image(square, 9), text("kept", 2)});
    EXPECT_EQ(splash.splashItems().size(), 2) << "the unknown kind is skipped";
    EXPECT_EQ(splash.splashItems()[1]->zValue(), 2);
    splash.show();
    splash.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(splash.splashItems()[0]->pos(), QPointF(0, 0)) << "an unknown anchor leaves the item alone";
    EXPECT_EQ(splash.splashItems()[1]->pos(), QPointF(0, 0));

    kvSetAssertionStream(nullptr);
    std::rewind(report);
    std::string all;
    char line[512];
    while (std::fgets(line, sizeof line, report))
        all += line;
    std::fclose(report);
    EXPECT_NE(all.find("QkvSplash::QkvSplash"), std::string::npos) << all;
    EXPECT_NE(all.find("QkvSplash::resizeEvent"), std::string::npos) << all;
    EXPECT_NE(all.find("Assertion 'false' failed."), std::string::npos) << all;
}
