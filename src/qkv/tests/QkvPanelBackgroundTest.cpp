// Background panel, tab bar and spacing widget: what each paints where.
#include "qkv/QkvBackgroundWidget.h"
#include "qkv/QkvSpacingWidget.h"
#include "qkv/QkvTabBarWidget.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the widget itself paints (children included), over transparency.
QImage paint(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

const QColor kTransparent(0, 0, 0, 0);
const QColor kDark(55, 55, 55);
const QColor kFrame(42, 42, 42);

} // namespace

TEST(QkvBackgroundWidget, PaintsARoundedPanelWithAnOptionalInnerBox)
{
    testApplication();
    QkvBackgroundWidget widget(nullptr);
    EXPECT_EQ(widget.outerColour_, kDark);
    EXPECT_EQ(widget.innerColour_.alpha(), 0);
    widget.resize(40, 30);

    QImage image = paint(widget);
    EXPECT_EQ(at(image, 20, 15), kDark) << "the default inner box is transparent";
    EXPECT_EQ(at(image, 39, 15), kDark) << "right edge included";
    EXPECT_EQ(at(image, 20, 29), kDark) << "bottom edge included";
    for (QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 29), QPoint(39, 29)})
        EXPECT_LT(at(image, corner.x(), corner.y()).alpha(), 128) << "rounded corner " << corner.x() << "," << corner.y();

    widget.innerColour_ = kFrame;
    image = paint(widget);
    EXPECT_EQ(at(image, 20, 15), kFrame);
    EXPECT_EQ(at(image, 4, 15), kDark) << "an 8-pixel frame";
    EXPECT_EQ(at(image, 20, 4), kDark);
}

TEST(QkvBackgroundWidget, SmallWidgetStillGetsItsInnerBox)
{
    testApplication();
    QkvBackgroundWidget widget(nullptr);
    widget.innerColour_ = QColor(200, 0, 0);
    widget.resize(20, 20);
    const QImage image = paint(widget);
    // A 4 by 4 box with radius 4 keeps at least its middle.
    EXPECT_GT(at(image, 10, 10).red(), 100);
    EXPECT_EQ(at(image, 4, 10), kDark);

    for (QSize tiny : {QSize(16, 16), QSize(3, 3), QSize(1, 40)}) {
        widget.resize(tiny);
        paint(widget); // no inner box to draw; must not misbehave
    }
}

TEST(QkvBackgroundWidget, RoundedBoxRestoresTheAntialiasingSetting)
{
    testApplication();
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (bool on : {false, true}) {
        painter.setRenderHint(QPainter::Antialiasing, on);
        QkvBackgroundWidget::drawRoundedBox(painter, QRect(2, 2, 10, 10), QBrush(Qt::red), 4.0f);
        EXPECT_EQ(painter.testRenderHint(QPainter::Antialiasing), on);
    }
    painter.end();
    EXPECT_EQ(at(image, 7, 7), QColor(Qt::red));
    EXPECT_EQ(at(image, 11, 7), QColor(Qt::red)) << "the box covers pixel column left + width - 1";
    EXPECT_EQ(at(image, 13, 7).alpha(), 0);
}

namespace {

// The film-grading editor's arrangement: four 61 by 25 tab buttons and a page.
struct TabBar
{
    TabBar()
    {
        bar.outerColour_ = kFrame;
        for (int i = 0; i < 4; ++i) {
            auto* tab = new QWidget(&bar);
            tab->setFixedSize(61, 25);
            bar.addTab(tab);
            tabs.push_back(tab);
        }
        page = new QWidget(&bar);
        page->setMinimumSize(200, 200);
        bar.addPage(page);
        bar.resize(300, 220);
        bar.show();
    }

    QApplication& application = *testApplication();
    QkvTabBarWidget bar{nullptr};
    std::vector<QWidget*> tabs;
    QWidget* page = nullptr;
};

} // namespace

TEST(QkvTabBarWidget, StacksTabsFromTheTopWithThePageBeside)
{
    TabBar t;
    EXPECT_EQ(t.bar.tabCount(), 4);
    EXPECT_EQ(t.bar.currentTab(), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.tabs[i]->geometry(), QRect(8, 8 + 41 * i, 61, 25)) << "tab " << i;
    EXPECT_EQ(t.page->geometry().left(), 8 + 61 + 8);
    EXPECT_EQ(t.page->geometry().right(), 299);
    EXPECT_EQ(t.page->geometry().top(), 8);
}

TEST(QkvTabBarWidget, PaintsTheSelectedTabJoinedToThePage)
{
    TabBar t;
    const int w = 61;
    t.bar.setCurrentTab(1);
    EXPECT_EQ(t.bar.currentTab(), 1);
    const QImage image = paint(t.bar);

    EXPECT_EQ(at(image, 3, 41 + 20), kFrame) << "selected tab";
    EXPECT_EQ(at(image, w + 30, 41 + 20), kFrame) << "selected tab runs into the page";
    EXPECT_EQ(at(image, 3, 82 + 20), kDark) << "neighbour below";
    EXPECT_EQ(at(image, 3, 20), kDark) << "neighbour above";
    EXPECT_EQ(at(image, 3, 123 + 20), kTransparent) << "other tabs get no box";
    EXPECT_EQ(at(image, w + 16 + 2, 150), kFrame) << "page panel";
    EXPECT_EQ(at(image, w + 12, 41 - 3), kDark) << "the neighbour covers the joint";
    EXPECT_EQ(at(image, w + 15, 41 - 1), kFrame) << "concave corner where tab meets page";
}

TEST(QkvTabBarWidget, FirstTabHasNoNeighbourAboveAndBadIndicesPaintNothing)
{
    TabBar t;
    t.bar.setCurrentTab(0);
    QImage image = paint(t.bar);
    EXPECT_EQ(at(image, 3, 20), kFrame);
    EXPECT_EQ(at(image, 3, 41 + 20), kDark);

    for (int index : {-1, 4, 17}) {
        t.bar.setCurrentTab(index);
        image = paint(t.bar);
        EXPECT_EQ(at(image, 3, 20), kTransparent) << index;
        EXPECT_EQ(at(image, 61 + 16 + 2, 150), kTransparent) << index;
    }
}

TEST(QkvSpacingWidget, PaintsABandWithADotOnEachEdge)
{
    testApplication();
    QkvSpacingWidget widget(nullptr);
    EXPECT_EQ(widget.bandColour_, kDark);
    EXPECT_EQ(widget.dotColour_, QColor(65, 65, 65));
    const QColor dot(65, 65, 65);

    widget.resize(10, 90);
    QImage image = paint(widget);
    EXPECT_EQ(at(image, 5, 10), kTransparent);
    EXPECT_EQ(at(image, 5, 30), dot) << "dot on the band's top edge";
    EXPECT_EQ(at(image, 0, 45), kDark) << "band";
    EXPECT_EQ(at(image, 5, 61), dot) << "dot on the band's bottom edge";
    EXPECT_EQ(at(image, 0, 64), kTransparent) << "round, not square";
    EXPECT_EQ(at(image, 5, 70), kTransparent);

    // 10 by 31: band rows 10 to 19, dots in the squares at y 5 and 15.
    widget.resize(10, 31);
    image = paint(widget);
    EXPECT_EQ(at(image, 5, 3), kTransparent);
    EXPECT_EQ(at(image, 5, 6), dot);
    EXPECT_EQ(at(image, 5, 23), dot);
    EXPECT_EQ(at(image, 5, 27), kTransparent);
}
