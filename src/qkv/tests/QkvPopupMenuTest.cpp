#include "qkv/QkvPopupMenu.h"

#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <vector>

namespace {

// Makes the application before the fixture's widgets.
struct WithApplication
{
    WithApplication() { testApplication(); }
};

class PopupMenuTest : public ::testing::Test, private WithApplication
{
protected:
    void SetUp() override
    {
        QObject::connect(&menu, &QkvPopupMenu::itemTriggered, [this](int id) { triggered.push_back(id); });
    }

    QAction* entry(int position) { return menu.actions().at(position); }

    QkvPopupMenu menu{"Tracks", nullptr};
    std::vector<int> triggered;
};

TEST_F(PopupMenuTest, ChosenEntriesAreReportedById)
{
    menu.insertItem("Open", 3, false);
    menu.insertItem("Close", 4, false);
    menu.insertItem("Reset", 0, false);
    EXPECT_EQ(menu.title(), "Tracks");
    EXPECT_EQ(menu.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QkvPopupMenu(nullptr).focusPolicy(), Qt::NoFocus);

    // The user picks "Close" in the open menu.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(entry(1)).center());
    EXPECT_EQ(triggered, std::vector<int>{4});

    entry(2)->trigger(); // 0 is an ordinary id
    EXPECT_EQ(triggered, (std::vector<int>{4, 0}));
}

TEST_F(PopupMenuTest, EntriesWithoutAnIdReportNothing)
{
    menu.insertItem("Open", 3, false);
    QAction* separator = menu.addSeparator();
    QAction* plain = menu.addAction("Plain");
    separator->trigger();
    plain->trigger();
    EXPECT_TRUE(triggered.empty());
}

TEST_F(PopupMenuTest, ByIdOperationsActOnTheFirstEntryWithTheId)
{
    menu.insertItem("Open", 3, false);
    menu.insertItem("First five", 5, true);
    menu.insertItem("Second five", 5, true);

    menu.setItemEnabled(5, false);
    EXPECT_FALSE(entry(1)->isEnabled());
    EXPECT_TRUE(entry(2)->isEnabled());

    entry(2)->setChecked(true);
    EXPECT_FALSE(menu.isItemChecked(5));
    menu.setItemChecked(5, true);
    EXPECT_TRUE(menu.isItemChecked(5));
    menu.setItemChecked(5, false);
    EXPECT_FALSE(entry(1)->isChecked());
    EXPECT_TRUE(entry(2)->isChecked());

    menu.setItemVisible(5, false);
    EXPECT_FALSE(entry(1)->isVisible());
    EXPECT_TRUE(entry(2)->isVisible());

    // An entry made without a check box stays unchecked.
    menu.setItemChecked(3, true);
    EXPECT_FALSE(menu.isItemChecked(3));

    // No entry 9: nothing changes.
    EXPECT_FALSE(menu.isItemChecked(9));
    menu.setItemChecked(9, true);
    menu.setItemEnabled(9, false);
    menu.setItemVisible(9, false);
    for (QAction* action : menu.actions())
        EXPECT_TRUE(action->isEnabled() || action == entry(1));
    EXPECT_FALSE(menu.isItemChecked(9));
}

TEST_F(PopupMenuTest, EntryWithReceiverCallsItsSlotAndReportsTheId)
{
    QCheckBox receiver;
    menu.insertItem("Toggle", &receiver, SLOT(toggle()), 11, false);
    entry(0)->trigger();
    EXPECT_TRUE(receiver.isChecked());
    EXPECT_EQ(triggered, std::vector<int>{11});
}

} // namespace
