#include "geometry/editors/ThumbEditor.h"

#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

class ThumbEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }

    std::unique_ptr<ThumbEditor> make(int mode)
    {
        auto editor = std::make_unique<ThumbEditor>(nullptr, mode, "thumb");
        connect(editor.get());
        return editor;
    }

    void connect(ThumbEditor* editor)
    {
        QObject::connect(editor, qOverload<float>(&ThumbEditor::valueChanged),
                         [this](float v) { floats_.push_back(v); });
        QObject::connect(editor, qOverload<int>(&ThumbEditor::valueChanged), [this](int v) { ints_.push_back(v); });
    }

    void type(ThumbEditor* editor, const QString& text)
    {
        editor->lineEdit()->setText(text);
        emit editor->lineEdit()->returnPressed();
    }

    std::vector<float> floats_;
    std::vector<int> ints_;
};

} // namespace

TEST_F(ThumbEditorTest, ProgramSetValuesAreLimitedToTheSliderAndSilent)
{
    auto editor = make(0);
    EXPECT_EQ(editor->objectName(), "thumb");
    editor->setRange(ParamRange(-1.0, 2.0, 0));
    EXPECT_EQ(editor->slider()->minimum(), -1000);
    EXPECT_EQ(editor->slider()->maximum(), 2000);
    editor->setValue(5.0f, true);
    EXPECT_EQ(editor->value(), 2.0f);
    EXPECT_EQ(editor->resetValue(), 2.0f);
    EXPECT_EQ(editor->slider()->value(), 2000);
    EXPECT_EQ(editor->lineEdit()->text(), "2");
    editor->setValue(0.25f, false);
    EXPECT_EQ(editor->resetValue(), 2.0f);
    EXPECT_TRUE(floats_.empty());
    EXPECT_TRUE(ints_.empty());
}

TEST_F(ThumbEditorTest, RangeClampsByItsOwnBits)
{
    auto editor = make(0);
    editor->setRange(ParamRange(0.0, 10.0, 0));
    editor->setValue(8.0f, false);
    editor->setRange(ParamRange(0.0, 4.0, ParamRange::ClampMin));
    EXPECT_EQ(editor->value(), 8.0f) << "no upper clamp bit";
    editor->setRange(ParamRange(0.0, 4.0, ParamRange::ClampMax));
    EXPECT_EQ(editor->value(), 4.0f);
    editor->setRange(ParamRange(-1e12, 1e12, 0));
    EXPECT_EQ(editor->slider()->minimum(), INT_MIN) << "slider limits are held to the int range";
    EXPECT_EQ(editor->slider()->maximum(), INT_MAX);
}

TEST_F(ThumbEditorTest, UserChangesSignal)
{
    auto editor = make(0);
    editor->setRange(ParamRange(0.0, 1.0, 3));
    editor->setValue(0.5f, true);
    type(editor.get(), "7.5");
    ASSERT_EQ(floats_.size(), 1u);
    EXPECT_EQ(floats_.back(), 7.5f) << "typed values are not clamped";
    type(editor.get(), "seven");
    EXPECT_EQ(floats_.size(), 1u);
    EXPECT_EQ(editor->lineEdit()->text(), "7.5") << "unreadable text is put back";

    editor->slider()->setValue(300);
    ASSERT_EQ(floats_.size(), 2u);
    EXPECT_FLOAT_EQ(floats_.back(), 0.3f);
    EXPECT_EQ(editor->lineEdit()->text(), "0.3");

    editor->lineEdit()->setText("0.125");
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(editor->lineEdit(), &focusOut);
    ASSERT_EQ(floats_.size(), 3u);
    EXPECT_EQ(floats_.back(), 0.125f);

    editor->resetButton()->click();
    ASSERT_EQ(floats_.size(), 4u);
    EXPECT_EQ(floats_.back(), 0.5f);
    EXPECT_TRUE(ints_.empty());
}

TEST_F(ThumbEditorTest, IntegerModeRounds)
{
    auto editor = make(1);
    editor->setRange(ParamRange(0.0, 10.0, 0));
    type(editor.get(), "2.6");
    ASSERT_EQ(ints_.size(), 1u);
    EXPECT_EQ(ints_.back(), 3);
    EXPECT_EQ(editor->lineEdit()->text(), "3");
    editor->slider()->setValue(4400);
    EXPECT_EQ(ints_.back(), 4);
    EXPECT_TRUE(floats_.empty());
}
