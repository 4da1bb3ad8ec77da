#include "qkv/QkvCheckBox.h"
#include "qkv/QkvComboBox.h"
#include "qkv/customCursor.h"

#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBitmap>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

} // namespace

TEST_F(ComboBoxTest, CheckedItemsAreShownJoinedByCommas)
{
    QkvComboBox box;
    box.insertCheckableItem("A", 0);
    box.insertCheckableItem("B", 1);
    box.insertCheckableItem("C", 2);
    ASSERT_TRUE(box.hasCheckableItems());

    EXPECT_EQ(box.checkedItemsText(), "None");

    box.setItemChecked(0, true);
    box.setItemChecked(2, true);
    EXPECT_TRUE(box.isItemChecked(0));
    EXPECT_FALSE(box.isItemChecked(1));
    EXPECT_TRUE(box.isItemChecked(2));
    EXPECT_EQ(box.checkedItemsText(), "A,C");

    box.setItemChecked(0, false);
    EXPECT_EQ(box.checkedItemsText(), "C");

    // Inserting in the middle shifts the rows and keeps their check states.
    box.insertCheckableItem("X", 1);
    box.setItemChecked(1, true);
    EXPECT_EQ(box.checkedItemsText(), "X,C");

    // Painting with checkable items goes through the custom label path.
    box.resize(160, 30);
    const QImage shot = box.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(ComboBoxTest, PlainItemsAndMissingRowsCannotBeChecked)
{
    QkvComboBox box;
    box.addItem("plain");
    box.insertCheckableItem("check", 1);

    box.setItemChecked(0, true);
    EXPECT_FALSE(box.isItemChecked(0));
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->item(0)->data(Qt::CheckStateRole).isValid());

    for (int row : {-1, 2, 100}) {
        box.setItemChecked(row, true);
        EXPECT_FALSE(box.isItemChecked(row)) << row;
    }
    EXPECT_EQ(box.checkedItemsText(), "None");

    // A box that never had a checkable item is an ordinary combo box.
    QkvComboBox ordinary;
    ordinary.addItem("one");
    EXPECT_FALSE(ordinary.hasCheckableItems());
}

TEST_F(ComboBoxTest, FocusPolicies)
{
    QkvComboBox fixed;
    QkvComboBox editable(true);
    QkvCheckBox check("check");
    EXPECT_EQ(fixed.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(fixed.isEditable());
    EXPECT_EQ(editable.focusPolicy(), Qt::ClickFocus);
    EXPECT_TRUE(editable.isEditable());
    EXPECT_EQ(check.focusPolicy(), Qt::NoFocus);

    // Switching back and forth follows the edit state.
    editable.setEditState(false);
    EXPECT_EQ(editable.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(editable.lineEdit(), nullptr);
    editable.setEditState(true);
    EXPECT_EQ(editable.focusPolicy(), Qt::ClickFocus);

    // Tabbing through a window skips all three.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit(&window);
    auto* box = new QkvComboBox(&window);
    box->addItem("x");
    auto* tick = new QkvCheckBox("tick", &window);
    auto* box2 = new QkvComboBox(true, &window);
    auto* last = new QLineEdit(&window);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(box), static_cast<QWidget*>(tick),
                       static_cast<QWidget*>(box2), static_cast<QWidget*>(last)})
        layout->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    first->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(last->hasFocus());
    EXPECT_FALSE(box->hasFocus());
    EXPECT_FALSE(tick->hasFocus());
    EXPECT_FALSE(box2->hasFocus());

    // Clicking the editable box gives it the focus.
    QTest::mouseClick(box2->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(box2->hasFocus() || box2->lineEdit()->hasFocus());
}

TEST_F(ComboBoxTest, EditableBoxReportsFinishedTextWithoutAddingItems)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QkvComboBox(true, &window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(other);
    box->addItem("first");
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QSignalSpy changed(box, &QkvComboBox::lineEditChanged);
    QLineEdit* edit = box->lineEdit();
    ASSERT_NE(edit, nullptr);
    // Keys go to the box, which is the focus widget of its line edit.
    box->setFocus();
    edit->selectAll();
    QTest::keyClicks(box, "typed");
    QTest::keyClick(box, Qt::Key_Return);

    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "typed");
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), "first");

    // Losing the focus after a further edit reports again.
    box->setFocus();
    edit->end(false);
    QTest::keyClicks(box, "2");
    other->setFocus();
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(1).at(0).toString(), "typed2");
    EXPECT_EQ(box->count(), 1);

    // Setting the edit state again does not double the notifications.
    box->setEditState(true);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ComboBoxTest, CustomCursorsHaveTheirSizesHotSpotsAndMasks)
{
    struct Case {
        unsigned index;
        int side;
        QPoint hotSpot;
    };
    const Case cases[] = {{0, 16, {7, 5}}, {1, 16, {7, 5}}, {2, 32, {1, 31}}, {3, 32, {15, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const QCursor cursor = customCursor(c.index);
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
        const QBitmap picture = cursor.bitmap();
        const QBitmap mask = cursor.mask();
        ASSERT_EQ(picture.size(), QSize(c.side, c.side));
        ASSERT_EQ(mask.size(), QSize(c.side, c.side));

        // Every drawn pixel lies under the mask, and the mask is wider than
        // the drawing: the outline shows on any background.
        const QImage p = picture.toImage().convertToFormat(QImage::Format_RGB32);
        const QImage m = mask.toImage().convertToFormat(QImage::Format_RGB32);
        int drawn = 0;
        int opaque = 0;
        for (int y = 0; y < c.side; ++y) {
            for (int x = 0; x < c.side; ++x) {
                // Bitmaps render set bits as black.
                const bool pictureSet = qGray(p.pixel(x, y)) < 128;
                const bool maskSet = qGray(m.pixel(x, y)) < 128;
                drawn += pictureSet;
                opaque += maskSet;
                EXPECT_TRUE(!pictureSet || maskSet) << x << "," << y;
            }
        }
        EXPECT_GT(drawn, 10);
        EXPECT_GT(opaque, drawn);
        // The hot spot of the eyedropper is its tip, of the cross-hair its
        // centre dot.
        if (c.index >= 2) {
            EXPECT_LT(qGray(p.pixel(c.hotSpot)), 128);
        }
    }

    // Built once: the same bitmaps come back.
    EXPECT_EQ(customCursor(3).bitmap().cacheKey(), customCursor(3).bitmap().cacheKey());

    for (unsigned index : {4u, static_cast<unsigned>(-1), 1000u})
        EXPECT_EQ(customCursor(index).shape(), Qt::ArrowCursor) << index;
}
