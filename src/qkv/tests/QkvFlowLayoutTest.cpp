#include "qkv/QkvFlowLayout.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QSpacerItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A panel with a flow layout of fixed-size children, margin and spacing 5
// as the plug-in editor sets them.
struct Panel
{
    explicit Panel(const std::vector<QSize>& sizes)
    {
        layout = new QkvFlowLayout(&widget);
        layout->setContentsMargins(5, 5, 5, 5);
        layout->setSpacing(5);
        for (const QSize& size : sizes)
            add(size);
    }

    QWidget* add(const QSize& size)
    {
        auto* child = new QWidget(&widget);
        child->setFixedSize(size);
        layout->addWidget(child);
        children.push_back(child);
        return child;
    }

    std::vector<QPoint> positions() const
    {
        std::vector<QPoint> out;
        for (const QWidget* child : children)
            out.push_back(child->geometry().topLeft());
        return out;
    }

    QApplication& application = *testApplication();
    QWidget widget;
    QkvFlowLayout* layout = nullptr;
    std::vector<QWidget*> children;
};

// Counts deletions, to see that the layout frees the items it owns.
struct CountedItem : QSpacerItem
{
    explicit CountedItem(int* deleted) : QSpacerItem(10, 10), deleted_(deleted) {}
    ~CountedItem() override { ++*deleted_; }
    int* deleted_;
};

} // namespace

TEST(QkvFlowLayout, WrapsItemsIntoLinesAtTheGivenWidth)
{
    struct Case
    {
        int width;
        std::vector<QPoint> positions;
        int height;
    };
    const QSize item(50, 20);
    const std::vector<Case> cases = {
        {120, {{5, 5}, {60, 5}, {5, 30}}, 60},
        {171, {{5, 5}, {60, 5}, {115, 5}}, 35},
        // The third item's right edge plus one (165) passes 170 - 1 - 5.
        {170, {{5, 5}, {60, 5}, {5, 30}}, 60},
        // Narrower than one item: each sits alone at the left margin.
        {40, {{5, 5}, {5, 30}, {5, 55}}, 85},
    };
    for (const Case& c : cases) {
        Panel panel({item, item, item});
        panel.layout->setGeometry(QRect(0, 0, c.width, 300));
        EXPECT_EQ(panel.positions(), c.positions) << "width " << c.width;
        EXPECT_EQ(panel.layout->heightForWidth(c.width), c.height) << "width " << c.width;
        for (const QWidget* child : panel.children)
            EXPECT_EQ(child->size(), item) << "items keep their preferred size";
    }
}

TEST(QkvFlowLayout, LinesAreAsHighAsTheirTallestItemAndTopAligned)
{
    Panel panel({{50, 20}, {50, 40}, {50, 10}});
    panel.layout->setGeometry(QRect(0, 0, 120, 300));
    EXPECT_EQ(panel.positions(), (std::vector<QPoint>{{5, 5}, {60, 5}, {5, 50}}));
    EXPECT_EQ(panel.layout->heightForWidth(120), 5 + 40 + 5 + 10 + 10);
}

TEST(QkvFlowLayout, PlacesInsideAnOffsetRectangle)
{
    Panel panel({{50, 20}, {50, 20}, {50, 20}});
    panel.layout->setGeometry(QRect(10, 20, 120, 300));
    EXPECT_EQ(panel.positions(), (std::vector<QPoint>{{15, 25}, {70, 25}, {15, 50}}));
}

TEST(QkvFlowLayout, EachSideKeepsItsOwnMargin)
{
    Panel panel({{50, 20}, {50, 20}});
    panel.layout->setContentsMargins(2, 3, 4, 6);
    // Right bound 109 - 1 - 4 = 104: the second item (right edge 107) wraps.
    panel.layout->setGeometry(QRect(0, 0, 109, 300));
    EXPECT_EQ(panel.positions(), (std::vector<QPoint>{{2, 3}, {2, 28}}));
    panel.layout->setGeometry(QRect(0, 0, 112, 300));
    EXPECT_EQ(panel.positions(), (std::vector<QPoint>{{2, 3}, {57, 3}}));
    EXPECT_EQ(panel.layout->heightForWidth(112), 3 + 20 + 3 + 6);
}

TEST(QkvFlowLayout, EmptyLayout)
{
    Panel panel({});
    EXPECT_EQ(panel.layout->count(), 0);
    EXPECT_EQ(panel.layout->minimumSize(), QSize(0, 0));
    EXPECT_EQ(panel.layout->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(panel.layout->hasHeightForWidth());
    // Three margins: the top one is counted twice.
    EXPECT_EQ(panel.layout->heightForWidth(100), 15);
}

TEST(QkvFlowLayout, FreshLayoutAnswersWidthZeroFromItsInitialCache)
{
    testApplication();
    QWidget widget;
    QkvFlowLayout* layout = new QkvFlowLayout(&widget);
    EXPECT_EQ(layout->heightForWidth(0), 0);
}

TEST(QkvFlowLayout, MinimumSizeIsTheLargestItemMinimumWithoutMargins)
{
    Panel panel({{50, 20}, {30, 45}, {70, 10}});
    EXPECT_EQ(panel.layout->minimumSize(), QSize(70, 45));
    EXPECT_EQ(panel.layout->sizeHint(), QSize(70, 45));
}

TEST(QkvFlowLayout, HeightFollowsAddedAndRemovedItems)
{
    Panel panel({{50, 20}, {50, 20}});
    EXPECT_EQ(panel.layout->heightForWidth(120), 35);
    panel.add({50, 20});
    EXPECT_EQ(panel.layout->heightForWidth(120), 60) << "a new item that starts a line makes the layout taller";

    delete panel.layout->takeAt(2);
    EXPECT_EQ(panel.layout->heightForWidth(120), 35);

    // 5 + 50 + 15 + 50 = 120 passes 120 - 1 - 5: the second item wraps.
    panel.layout->setSpacing(15);
    EXPECT_EQ(panel.layout->heightForWidth(120), 5 + 20 + 15 + 20 + 10);
    // 1 + 50 + 15 + 50 = 116 fits within 120 - 1 - 1.
    panel.layout->setContentsMargins(1, 1, 1, 1);
    EXPECT_EQ(panel.layout->heightForWidth(120), 1 + 20 + 2);
}

TEST(QkvFlowLayout, ItemAccessAndOwnership)
{
    testApplication();
    int deleted = 0;
    {
        QWidget widget;
        auto* layout = new QkvFlowLayout(&widget);
        auto* first = new CountedItem(&deleted);
        auto* second = new CountedItem(&deleted);
        layout->addItem(first);
        layout->addItem(second);
        EXPECT_EQ(layout->count(), 2);
        EXPECT_EQ(layout->itemAt(0), first);
        EXPECT_EQ(layout->itemAt(1), second);
        for (int bad : {-1, 2, 100}) {
            EXPECT_EQ(layout->itemAt(bad), nullptr);
            EXPECT_EQ(layout->takeAt(bad), nullptr);
        }
        EXPECT_EQ(layout->count(), 2);

        QLayoutItem* taken = layout->takeAt(0);
        EXPECT_EQ(taken, first);
        EXPECT_EQ(layout->count(), 1);
        EXPECT_EQ(layout->itemAt(0), second);
        delete taken;
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2) << "the layout deletes the items it still holds";
}

TEST(QkvFlowLayout, LaysOutAShownWidget)
{
    Panel panel({{50, 20}, {50, 20}, {50, 20}});
    panel.widget.resize(120, 200);
    panel.widget.show();
    QApplication::processEvents();
    EXPECT_EQ(panel.positions(), (std::vector<QPoint>{{5, 5}, {60, 5}, {5, 30}}));
}
