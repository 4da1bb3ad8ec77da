#include "qkv/QkvDialogFloatEdit.h"
#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvPushButton.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

QkvPushButton* button(QDialog& dialog, const QString& text)
{
    for (QkvPushButton* b : dialog.findChildren<QkvPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Runs the dialog's modal loop with `script` run inside it; the dialog is
// rejected after two seconds should the script not close it.
int execWith(QkvDialogFloatEdit& dialog, std::function<void()> script)
{
    QTimer::singleShot(0, &dialog, script);
    QPointer<QkvDialogFloatEdit> guard(&dialog);
    QTimer::singleShot(2000, &dialog, [guard] {
        if (guard && guard->isVisible())
            guard->reject();
    });
    return dialog.exec();
}

class DialogFloatEditTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
};

TEST_F(DialogFloatEditTest, BuildsTheSliderFromItsArguments)
{
    QkvDialogFloatEdit dialog(nullptr, "Accuracy", 0.25f, 0.0f, 2.0f, 3, 0.01f, 0.5f);
    EXPECT_EQ(dialog.objectName(), "floatEdit");
    EXPECT_TRUE(dialog.isModal());
    auto* edit = dialog.findChild<QkvFloatEditSlider*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "0.250");
    EXPECT_EQ(edit->minimum(), 0.0f);
    EXPECT_EQ(edit->maximum(), 2.0f);
    EXPECT_EQ(edit->smallStep(), 0.01f);
    EXPECT_EQ(edit->largeStep(), 0.5f);
    EXPECT_EQ(edit->width(), 100);
    auto* label = dialog.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Accuracy");
    EXPECT_NE(button(dialog, "Okay"), nullptr);
    EXPECT_NE(button(dialog, "Cancel"), nullptr);
    EXPECT_FLOAT_EQ(dialog.value(), 0.25f);
}

TEST_F(DialogFloatEditTest, OkayKeepsTheChangedValueCancelRestoresTheInitialOne)
{
    {
        QkvDialogFloatEdit dialog(nullptr, "Accuracy", 0.25f, 0.0f, 2.0f, 3, 0.01f, 0.5f);
        const int result = execWith(dialog, [&dialog] {
            dialog.findChild<QkvFloatEditSlider*>()->setValue(0.5f);
            QTest::mouseClick(button(dialog, "Okay"), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_FLOAT_EQ(dialog.value(), 0.5f);
    }
    {
        QkvDialogFloatEdit dialog(nullptr, "Accuracy", 0.25f, 0.0f, 2.0f, 3, 0.01f, 0.5f);
        const int result = execWith(dialog, [&dialog] {
            dialog.findChild<QkvFloatEditSlider*>()->setValue(1.5f);
            QTest::mouseClick(button(dialog, "Cancel"), Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_FLOAT_EQ(dialog.value(), 0.25f);
    }
}

TEST_F(DialogFloatEditTest, TypedValueWithoutReturnIsTakenByOkay)
{
    // The buttons take no focus, so the field never loses it before Okay.
    QkvDialogFloatEdit dialog(nullptr, "Accuracy", 0.25f, 0.0f, 2.0f, 3, 0.01f, 0.5f);
    const int result = execWith(dialog, [&dialog] {
        auto* edit = dialog.findChild<QkvFloatEditSlider*>();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "7.5");
        QTest::mouseClick(button(dialog, "Okay"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_FLOAT_EQ(dialog.value(), 2.0f); // clamped to the maximum
}

} // namespace
