#include "geometry/ColourParam.h"
#include "geometry/editors/ParamEditors.h"
#include "geometry/editors/ColourParamEditor.h"
#include "geometry/editors/EnumParamEditor.h"
#include "geometry/FilenameParam.h"
#include "geometry/editors/FilenameParamEditor.h"
#include "geometry/FloatParam.h"
#include "geometry/editors/FloatParamEditor.h"
#include "geometry/IntParam.h"
#include "geometry/editors/IntParamEditor.h"
#include "geometry/OnOffAutoEnumParam.h"
#include "geometry/Point2Param.h"
#include "geometry/Point3Param.h"
#include "geometry/editors/Point3ParamEditor.h"
#include "geometry/RGBParam.h"
#include "geometry/StringParam.h"
#include "geometry/editors/StringParamEditor.h"
#include "geometry/ToggleParam.h"
#include "geometry/editors/ToggleParamEditor.h"

#include "qkv/QkvColourSwatch.h"
#include "qkv/QkvFileDialog.h"
#include "testsupport/widgets/TestApplication.h"
#include "geometry/editors/ThumbEditor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

class ParamEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        installParamEditors();
        parentWidget_ = std::make_unique<QWidget>();
    }
    QWidget* parent() const { return parentWidget_.get(); }
    std::unique_ptr<QWidget> parentWidget_;
};

QString chosenFile;

int chooseFile(QFileDialog* dialog)
{
    if (chosenFile.isEmpty())
        return QDialog::Rejected;
    dialog->selectFile(chosenFile);
    return QDialog::Accepted;
}

} // namespace

TEST_F(ParamEditorTest, CreateEditorNamesEachEditorAfterItsClass)
{
    FloatParam f;
    IntParam i;
    ToggleParam t;
    StringParam s;
    FilenameParam fn;
    OnOffAutoEnumParam e;
    RGBParam c;
    Point2Param p2;
    Point3Param p3;
    const std::pair<Param*, const char*> rows[] = {
        {&f, "FloatParamEditor"},   {&i, "IntParamEditor"},    {&t, "ToggleParamEditor"},
        {&s, "StringParamEditor"},  {&fn, "FilenameParamEditor"}, {&e, "EnumParamEditor"},
        {&c, "ColourParamEditor"},  {&p2, "Point2ParamEditor"}, {&p3, "Point3ParamEditor"},
    };
    for (const auto& [param, name] : rows) {
        ParamEditor* editor = param->createEditor(parent());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->objectName(), name);
        EXPECT_EQ(editor->parent(), parent());
        EXPECT_TRUE(editor->inherits(name));
    }
}

TEST_F(ParamEditorTest, FloatEditorStoresUnclampedAndRefreshWritesNothingBack)
{
    FloatParam param(0.5);
    auto* editor = static_cast<FloatParamEditor*>(param.createEditor(parent()));
    ThumbEditor* thumb = editor->thumbEditor();
    EXPECT_FLOAT_EQ(thumb->value(), 0.5f);
    EXPECT_EQ(thumb->slider()->minimum(), 0);
    EXPECT_EQ(thumb->slider()->maximum(), 1000);
    EXPECT_EQ(thumb->slider()->value(), 500);

    QSignalSpy changed(editor, &ParamEditor::changed);
    thumb->lineEdit()->setText("3.5");
    emit thumb->lineEdit()->returnPressed();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(param.getComponent(0), 3.5) << "typed values are stored unclamped";

    thumb->slider()->setValue(250);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FLOAT_EQ(float(param.getComponent(0)), 0.25f);

    param.setValue(7.0f, false);
    editor->refresh();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(param.getComponent(0), 7.0) << "showing a value past the slider does not store the limit";

    thumb->resetButton()->click();
    EXPECT_FLOAT_EQ(float(param.getComponent(0)), 0.5f);
}

TEST_F(ParamEditorTest, IntEditorStoresIntegers)
{
    IntParam param(3);
    param.range() = ParamRange(0, 10, 0);
    auto* editor = static_cast<IntParamEditor*>(param.createEditor(parent()));
    QSignalSpy changed(editor, &ParamEditor::changed);
    editor->thumbEditor()->lineEdit()->setText("6.6");
    emit editor->thumbEditor()->lineEdit()->returnPressed();
    EXPECT_EQ(param.getComponent(0), 7.0);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ParamEditorTest, PointEditorSlidersTakeTheComponentRanges)
{
    Point3Param param(2, 3, 4);
    auto* editor = static_cast<Point3ParamEditor*>(param.createEditor(parent()));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(editor->thumbEditor(i)->slider()->minimum(), 0);
        EXPECT_EQ(editor->thumbEditor(i)->slider()->maximum(), 1000);
    }
    double x, y, z;
    param.get(x, y, z);
    EXPECT_EQ(y, 3.0) << "building the editor leaves the point alone";

    QSignalSpy changed(editor, &ParamEditor::changed);
    editor->thumbEditor(1)->slider()->setValue(750);
    param.get(x, y, z);
    EXPECT_EQ(x, 2.0);
    EXPECT_FLOAT_EQ(float(y), 0.75f);
    EXPECT_EQ(z, 4.0);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ParamEditorTest, ToggleEditor)
{
    ToggleParam param(true);
    auto* editor = static_cast<ToggleParamEditor*>(param.createEditor(parent()));
    EXPECT_TRUE(editor->checkBox()->isChecked());
    QSignalSpy changed(editor, &ParamEditor::changed);
    editor->checkBox()->setChecked(false);
    EXPECT_EQ(param.getComponent(0), 0.0);
    EXPECT_EQ(changed.count(), 1);
    param.setValue(true);
    editor->refresh();
    EXPECT_TRUE(editor->checkBox()->isChecked());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ParamEditorTest, StringEditorStoresOnEveryReturnAndFocusLoss)
{
    StringParam param("abc");
    auto* editor = static_cast<StringParamEditor*>(param.createEditor(parent()));
    EXPECT_EQ(editor->lineEdit()->text(), "abc");
    QSignalSpy changed(editor, &ParamEditor::changed);
    emit editor->lineEdit()->returnPressed();
    EXPECT_EQ(changed.count(), 1) << "Return without an edit still stores";
    editor->lineEdit()->setText("d\xc3\xa9" "f");
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(editor->lineEdit(), &focusOut);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(param.value(), "d\xc3\xa9" "f");
}

TEST_F(ParamEditorTest, FilenameEditorBrowses)
{
    FilenameParam param("/tmp/current.exr");
    auto* editor = static_cast<FilenameParamEditor*>(param.createEditor(parent()));
    EXPECT_EQ(editor->browseButton()->text(), "...");
    EXPECT_EQ(editor->browseButton()->toolTip(), "...");
    QSignalSpy changed(editor, &ParamEditor::changed);
    QkvFileDialog::execHook_ = chooseFile;

    chosenFile.clear();
    editor->browseButton()->click();
    EXPECT_EQ(changed.count(), 0) << "cancelled";

    chosenFile = "/tmp/current.exr";
    editor->browseButton()->click();
    EXPECT_EQ(changed.count(), 0) << "the same file";

    chosenFile = "/tmp/other.exr";
    editor->browseButton()->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(param.value(), "/tmp/other.exr");
    EXPECT_EQ(editor->lineEdit()->text(), "/tmp/other.exr");
    QkvFileDialog::execHook_ = nullptr;
}

TEST_F(ParamEditorTest, EnumEditorShowsAndChoosesByLabel)
{
    OnOffAutoEnumParam onOff(2);
    auto* editor = static_cast<EnumParamEditor*>(onOff.createEditor(parent()));
    ASSERT_EQ(editor->comboBox()->count(), 3);
    EXPECT_FALSE(editor->comboBox()->isEditable());
    EXPECT_EQ(editor->comboBox()->currentText(), "Auto");
    QSignalSpy changed(editor, &ParamEditor::changed);
    emit editor->comboBox()->textActivated("On");
    EXPECT_EQ(onOff.value(), 0);
    EXPECT_EQ(changed.count(), 1);

    EnumParam duplicates("Dup", 0);
    duplicates.items()[1] = "A";
    duplicates.items()[3] = "A";
    duplicates.range() = ParamRange(0, 3, 0);
    auto* dupEditor = static_cast<EnumParamEditor*>(duplicates.createEditor(parent()));
    emit dupEditor->comboBox()->textActivated("A");
    EXPECT_EQ(duplicates.value(), 3);

    // A label renamed after the editor was built replaces the current
    // entry's text; a value without an item changes nothing.
    onOff.items()[0] = "Forced";
    editor->refresh();
    EXPECT_EQ(editor->comboBox()->currentText(), "Forced");
    EXPECT_EQ(editor->comboBox()->count(), 3);
    onOff.setComponent(0, 9);
    editor->refresh();
    EXPECT_EQ(editor->comboBox()->currentText(), "Forced");
}

TEST_F(ParamEditorTest, ColourEditorShowsAndStoresChannels)
{
    RGBParam colour(1.0, 0.5, 0.0);
    auto* editor = static_cast<ColourParamEditor*>(colour.createEditor(parent()));
    EXPECT_EQ(editor->swatch()->colour(), QColor(255, 127, 0));

    QkvColourSwatch::colourDialogHook_ = [](const QColor&, QWidget*) { return QColor(51, 102, 255); };
    QSignalSpy changed(editor, &ParamEditor::changed);
    QTest::mouseClick(editor->swatch(), Qt::LeftButton);
    QkvColourSwatch::colourDialogHook_ = nullptr;
    EXPECT_EQ(changed.count(), 1);
    double r, g, b;
    colour.getRGB(r, g, b);
    EXPECT_EQ(r, double(51.0f / 255.0f));
    EXPECT_EQ(g, double(102.0f / 255.0f));
    EXPECT_EQ(b, 1.0);

    RGBParam bright(2.0, -1.0, 0.5);
    auto* held = static_cast<ColourParamEditor*>(bright.createEditor(parent()));
    EXPECT_EQ(held->swatch()->colour(), QColor(255, 0, 127));
}
