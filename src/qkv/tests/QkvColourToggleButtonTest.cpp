#include "qkv/QkvColourToggleButton.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands in for the colour dialog: records how it was asked and answers with
// `answer` (an invalid colour is a cancelled dialog).
struct FakeColourDialog
{
    static inline int calls = 0;
    static inline QColor initial;
    static inline QString title;
    static inline QColorDialog::ColorDialogOptions options;
    static inline QColor answer;
    static QColor run(const QColor& i, QWidget*, const QString& t, QColorDialog::ColorDialogOptions o)
    {
        ++calls;
        initial = i;
        title = t;
        options = o;
        return answer;
    }
};

class ColourToggleButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        saved_ = QkvColourToggleButton::colourDialog_;
        QkvColourToggleButton::colourDialog_ = &FakeColourDialog::run;
        FakeColourDialog::calls = 0;
    }
    void TearDown() override { QkvColourToggleButton::colourDialog_ = saved_; }

    static QColor swatchColour(const QkvColourToggleButton& button)
    {
        const QImage image = button.icon().pixmap(button.iconSize()).toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    QkvColourToggleButton::ColourDialogFunction saved_ = nullptr;
};

TEST_F(ColourToggleButtonTest, ShowsASwatchOfItsColour)
{
    QkvColourToggleButton button("Paint", nullptr, QColor(200, 10, 30), false);
    EXPECT_EQ(button.text(), "Paint");
    EXPECT_TRUE(button.isCheckable());
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.iconSize(), QSize(4, 12));
    EXPECT_EQ(swatchColour(button), QColor(200, 10, 30));

    button.setColour(QColor(0, 255, 0));
    EXPECT_EQ(swatchColour(button), QColor(0, 255, 0));
    EXPECT_EQ(button.colour(), QColor(0, 255, 0));

    // With alpha offered, the swatch shows the colour opaque.
    QkvColourToggleButton withAlpha("Grain", nullptr, QColor(10, 20, 30, 40), true);
    EXPECT_EQ(swatchColour(withAlpha), QColor(10, 20, 30, 255));
    EXPECT_EQ(withAlpha.colour().alpha(), 40);
}

TEST_F(ColourToggleButtonTest, LeftClickTogglesWithoutADialog)
{
    QkvColourToggleButton button("Paint", nullptr, Qt::red, false);
    QSignalSpy toggled(&button, &QAbstractButton::toggled);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(toggled.count(), 2);
    EXPECT_EQ(FakeColourDialog::calls, 0);
}

TEST_F(ColourToggleButtonTest, RightClickPicksAColour)
{
    QkvColourToggleButton button("Paint", nullptr, QColor(1, 2, 3), false);
    QSignalSpy changed(&button, &QkvColourToggleButton::colourChanged);

    FakeColourDialog::answer = QColor(50, 60, 70);
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(FakeColourDialog::calls, 1);
    EXPECT_EQ(FakeColourDialog::initial, QColor(1, 2, 3));
    EXPECT_TRUE(FakeColourDialog::title.isEmpty());
    EXPECT_EQ(FakeColourDialog::options, QColorDialog::ColorDialogOptions());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QColor>(), QColor(50, 60, 70));
    EXPECT_EQ(button.colour(), QColor(50, 60, 70));
    EXPECT_FALSE(button.isChecked());
    // The owner redraws the swatch through setColour.
    EXPECT_EQ(swatchColour(button), QColor(1, 2, 3));

    // Cancelled: nothing changes, nothing is emitted.
    FakeColourDialog::answer = QColor();
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(FakeColourDialog::calls, 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(button.colour(), QColor(50, 60, 70));
    EXPECT_FALSE(button.isChecked());
}

TEST_F(ColourToggleButtonTest, AlphaButtonsAskWithTitleAndAlphaChannel)
{
    QkvColourToggleButton button("Grain", nullptr, QColor(1, 2, 3, 4), true);
    FakeColourDialog::answer = QColor(9, 8, 7, 6);
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(FakeColourDialog::title, "Select Colour");
    EXPECT_EQ(FakeColourDialog::options, QColorDialog::ShowAlphaChannel);
    EXPECT_EQ(FakeColourDialog::initial, QColor(1, 2, 3, 4));
    EXPECT_EQ(button.colour(), QColor(9, 8, 7, 6));
}

} // namespace
