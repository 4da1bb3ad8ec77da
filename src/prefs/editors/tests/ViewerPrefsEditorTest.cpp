#include "prefs/editors/ViewerPrefsEditor.h"

#include "prefs/ViewerPrefs.h"
#include "qkv/QkvComboBox.h"
#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvSlider.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

class ViewerPrefsEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
    void TearDown() override
    {
        ViewerPrefs::setVideoSyncQuery(nullptr);
        ViewerPrefsEditor::colourChooser_ = savedChooser_;
    }

    std::unique_ptr<ViewerPrefsEditor> makePage(ViewerPrefs& prefs)
    {
        auto page = std::make_unique<ViewerPrefsEditor>(&prefs, nullptr);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }

    static int rowOf(ViewerPrefsEditor& page, QWidget* widget)
    {
        auto* grid = page.findChild<QGridLayout*>();
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        const int index = grid->indexOf(widget);
        if (index < 0)
            return -1;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return row;
    }

    static void typeInto(QLineEdit* edit, const char* text)
    {
        edit->selectAll();
        if (*text)
            QTest::keyClicks(edit, text);
        else
            QTest::keyClick(edit, Qt::Key_Delete);
    }

    static void clickBox(QCheckBox* box)
    {
        // The box spans the grid; only its indicator and label take clicks.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    static void loseFocus(QWidget* widget)
    {
        QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    QColor (*savedChooser_)(const QColor&, QWidget*) = ViewerPrefsEditor::colourChooser_;
};

bool supported()
{
    return true;
}

QColor chosenColour(const QColor&, QWidget*)
{
    return QColor(12, 34, 56);
}

QColor cancelledChooser(const QColor&, QWidget*)
{
    return QColor();
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

TEST_F(ViewerPrefsEditorTest, RowsFollowTheEditorOptions)
{
    {
        ViewerPrefs prefs(Preferences::USER, 4);
        auto page = makePage(prefs);
        EXPECT_EQ(page->transparencyEdit(), nullptr);
        EXPECT_EQ(rowOf(*page, page->scrollDuringPlayBox()), 2);
        EXPECT_EQ(rowOf(*page, page->glVideoSyncBox()), 3);
        EXPECT_EQ(rowOf(*page, page->dragBox()), 4);
        EXPECT_EQ(items(page->dragBox()), (QStringList{"Frame Number", "Full Update"}));
        EXPECT_EQ(rowOf(*page, page->markerBox()), 5);
        EXPECT_EQ(items(page->markerBox()), (QStringList{"Dot", "Cross", "Triangle"}));
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(rowOf(*page, page->markerColourButton(i)), 6 + i);
        EXPECT_EQ(rowOf(*page, page->backgroundButton()), 14);
    }
    {
        ViewerPrefs prefs(Preferences::USER, 0);
        auto page = makePage(prefs);
        EXPECT_EQ(page->markerBox(), nullptr);
        EXPECT_EQ(page->markerColourButton(0), nullptr);
        EXPECT_EQ(rowOf(*page, page->backgroundButton()), 5);
    }
    {
        ViewerPrefs prefs(Preferences::USER, 7);
        auto page = makePage(prefs);
        EXPECT_EQ(rowOf(*page, page->transparencyEdit()), 2);
        EXPECT_EQ(rowOf(*page, page->roiEdit()), 4);
        EXPECT_EQ(rowOf(*page, page->scrollDuringPlayBox()), 5);
        EXPECT_EQ(items(page->dragBox()), (QStringList{"Frame Number", "Base Clip", "Full Update"}));
        EXPECT_EQ(rowOf(*page, page->backgroundButton()), 17);
    }
}

TEST_F(ViewerPrefsEditorTest, TileEditsAndSlidersFollowEachOtherWithinTheRange)
{
    ViewerPrefs prefs(Preferences::USER, 4);
    prefs.xTileSize_ = 8;
    auto page = makePage(prefs);
    EXPECT_EQ(page->xSlider()->value(), 8);
    EXPECT_EQ(page->xEdit()->text(), "8");
    EXPECT_EQ(page->yEdit()->text(), "8");

    // A number outside the range is clamped once the field commits it.
    typeInto(page->xEdit(), "1");
    EXPECT_EQ(page->xSlider()->value(), 8);
    QTest::keyClick(page->xEdit(), Qt::Key_Return);
    EXPECT_EQ(page->xSlider()->value(), 5);
    EXPECT_EQ(page->xEdit()->text(), "5");
    EXPECT_EQ(page->editPrefs()->xTileSize_, 5);
    typeInto(page->xEdit(), "4");
    loseFocus(page->xEdit());
    EXPECT_EQ(page->xEdit()->text(), "5");
    EXPECT_EQ(page->xSlider()->value(), 5);

    typeInto(page->yEdit(), "11");
    EXPECT_EQ(page->ySlider()->value(), 11);
    EXPECT_EQ(page->editPrefs()->yTileSize_, 11);
    EXPECT_EQ(page->editPrefs()->xTileSize_, 5);

    page->xSlider()->setValue(12);
    EXPECT_EQ(page->xEdit()->text(), "12");
    EXPECT_EQ(prefs.xTileSize_, 8);
    page->apply();
    EXPECT_EQ(prefs.xTileSize_, 12);
    EXPECT_EQ(prefs.yTileSize_, 11);
}

TEST_F(ViewerPrefsEditorTest, OpeningClampsStoredTileSizesOutsideTheRange)
{
    struct Case
    {
        int x, y, shownX, shownY;
    };
    // The last case moves neither slider (both start at 5).
    for (const Case& c : {Case{20, 3, 12, 5}, Case{11, 40, 11, 12}, Case{3, 5, 5, 5}, Case{-1, 0, 5, 5}}) {
        ViewerPrefs prefs(Preferences::USER, 0);
        prefs.xTileSize_ = c.x;
        prefs.yTileSize_ = c.y;
        auto page = makePage(prefs);
        EXPECT_EQ(page->editPrefs()->xTileSize_, c.shownX) << c.x << "," << c.y;
        EXPECT_EQ(page->editPrefs()->yTileSize_, c.shownY) << c.x << "," << c.y;
        EXPECT_EQ(page->xEdit()->text(), QString::number(c.shownX));
        EXPECT_EQ(page->yEdit()->text(), QString::number(c.shownY));
        page->apply();
        EXPECT_EQ(prefs.xTileSize_, c.shownX);
        EXPECT_EQ(prefs.yTileSize_, c.shownY);
    }
}

TEST_F(ViewerPrefsEditorTest, TransparencyTextIsTakenOnlyWithinZeroToOne)
{
    ViewerPrefs prefs(Preferences::USER, 1);
    auto page = makePage(prefs);
    EXPECT_EQ(page->roiEdit()->text(), "1");
    EXPECT_EQ(page->transparencyEdit()->text(), "0.5");

    typeInto(page->roiEdit(), "0.25");
    QTest::keyClick(page->roiEdit(), Qt::Key_Return);
    EXPECT_FLOAT_EQ(page->editPrefs()->roiTransparency_, 0.25f);

    typeInto(page->roiEdit(), "1.5");
    QTest::keyClick(page->roiEdit(), Qt::Key_Return);
    EXPECT_FLOAT_EQ(page->editPrefs()->roiTransparency_, 0.25f);
    EXPECT_EQ(page->roiEdit()->text(), "0.25");

    typeInto(page->roiEdit(), "");
    loseFocus(page->roiEdit());
    EXPECT_FLOAT_EQ(page->editPrefs()->roiTransparency_, 0.0f);
    EXPECT_EQ(page->roiEdit()->text(), "0");

    typeInto(page->selectionEdit(), "0.75");
    loseFocus(page->selectionEdit());
    EXPECT_FLOAT_EQ(page->editPrefs()->selectionTransparency_, 0.75f);
    EXPECT_FLOAT_EQ(prefs.selectionTransparency_, 0.5f);
    page->apply();
    EXPECT_FLOAT_EQ(prefs.selectionTransparency_, 0.75f);
    EXPECT_FLOAT_EQ(prefs.roiTransparency_, 0.0f);
}

TEST_F(ViewerPrefsEditorTest, VideoSyncBoxIsDisabledWhereTheDisplayCannotSync)
{
    ViewerPrefs prefs(Preferences::USER, 4);
    prefs.useGLVideoSync_ = true;
    {
        auto page = makePage(prefs);
        EXPECT_FALSE(page->glVideoSyncBox()->isEnabled());
        EXPECT_TRUE(page->glVideoSyncBox()->isChecked());
        page->apply();
        EXPECT_TRUE(prefs.useGLVideoSync_);
    }
    ViewerPrefs::setVideoSyncQuery(supported);
    auto page = makePage(prefs);
    ASSERT_TRUE(page->glVideoSyncBox()->isEnabled());
    clickBox(page->glVideoSyncBox());
    EXPECT_FALSE(page->editPrefs()->useGLVideoSync_);
    clickBox(page->scrollDuringPlayBox());
    EXPECT_FALSE(page->editPrefs()->scrollDuringPlay_);
    page->apply();
    EXPECT_FALSE(prefs.useGLVideoSync_);
    EXPECT_FALSE(prefs.scrollDuringPlay_);
}

TEST_F(ViewerPrefsEditorTest, ColourButtonsStoreTheChosenColourAndIgnoreCancel)
{
    ViewerPrefs prefs(Preferences::USER, 4);
    auto page = makePage(prefs);

    ViewerPrefsEditor::colourChooser_ = cancelledChooser;
    QTest::mouseClick(page->backgroundButton(), Qt::LeftButton);
    EXPECT_EQ(page->editPrefs()->backgroundColour_, QColor(0, 0, 0));
    EXPECT_EQ(page->backgroundButton()->palette().color(QPalette::Button), QColor(0, 0, 0));

    ViewerPrefsEditor::colourChooser_ = chosenColour;
    QTest::mouseClick(page->backgroundButton(), Qt::LeftButton);
    QTest::mouseClick(page->markerColourButton(4), Qt::LeftButton);
    EXPECT_EQ(page->editPrefs()->backgroundColour_, QColor(12, 34, 56));
    EXPECT_EQ(page->editPrefs()->markerColourOkay_, QColor(12, 34, 56));
    EXPECT_EQ(page->editPrefs()->markerColourGood_, QColor(0, 255, 0));
    EXPECT_EQ(page->markerColourButton(4)->palette().color(QPalette::Button), QColor(12, 34, 56));
    EXPECT_EQ(page->markerColourButton(5)->palette().color(QPalette::Button), QColor(0, 255, 0));
}

TEST_F(ViewerPrefsEditorTest, DragModeAndMarkerTypeFollowTheBoxes)
{
    ViewerPrefs prefs(Preferences::USER, 6);
    auto page = makePage(prefs);
    EXPECT_EQ(page->dragBox()->currentText(), "Full Update");
    QTest::keyClick(page->dragBox(), Qt::Key_Up);
    EXPECT_EQ(page->editPrefs()->dragMode_, ViewerPrefs::DRAG_BASE_CLIP);
    QTest::keyClick(page->dragBox(), Qt::Key_Up);
    EXPECT_EQ(page->editPrefs()->dragMode_, ViewerPrefs::DRAG_FRAME_NUMBER);

    QTest::keyClick(page->markerBox(), Qt::Key_Down);
    EXPECT_EQ(page->editPrefs()->markerType_, ViewerPrefs::MARKER_CROSS);

    // A stored drag mode the page does not offer is still shown by name.
    ViewerPrefs noBaseClip(Preferences::USER, 0);
    noBaseClip.dragMode_ = ViewerPrefs::DRAG_BASE_CLIP;
    auto other = makePage(noBaseClip);
    EXPECT_EQ(other->dragBox()->currentText(), "Base Clip");
    EXPECT_EQ(other->editPrefs()->dragMode_, ViewerPrefs::DRAG_BASE_CLIP);
}

TEST_F(ViewerPrefsEditorTest, ApplyOnlyWhenChangedAndRevertRestoresTheLiveGroup)
{
    ViewerPrefs prefs(Preferences::USER, 4);
    auto page = makePage(prefs);
    // The scope takes no part in the comparison, so it shows whether apply
    // assigned the edit copy.
    prefs.setScope(Preferences::SYSTEM);
    page->apply();
    EXPECT_EQ(prefs.getScope(), Preferences::SYSTEM);

    ViewerPrefsEditor::colourChooser_ = chosenColour;
    QTest::mouseClick(page->markerColourButton(0), Qt::LeftButton);
    page->apply();
    EXPECT_EQ(prefs.getScope(), Preferences::USER);
    EXPECT_TRUE(prefs == *page->editPrefs());

    prefs.markerType_ = 2;
    prefs.xTileSize_ = 9;
    page->revert();
    EXPECT_EQ(page->markerBox()->currentIndex(), 2);
    EXPECT_EQ(page->xSlider()->value(), 9);
    EXPECT_EQ(page->xEdit()->text(), "9");
    EXPECT_TRUE(prefs == *page->editPrefs());
}
