#include "prefs/editors/GeneralPrefsEditor.h"
#include "prefs/GeneralPrefs.h"

#include "qkv/QkvComboBox.h"
#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvIntEditSlider.h"
#include "testsupport/widgets/TestApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <climits>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace {

int restartNotices = 0;
void countNotice(QWidget*, const QString& title, const QString& text)
{
    ++restartNotices;
    EXPECT_EQ(title, "Order Nodes Alphabetically");
    EXPECT_EQ(text, "The application must be restarted for this change to take effect.");
}

class GeneralPrefsEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shared hardware record reads it when it is first made.
        setenv("OVERRIDE_NUM_PROCESSORS", "8", 1);
        testApplication();
        GeneralPrefsEditor::restartNoticeHook_ = countNotice;
        restartNotices = 0;
    }
    void TearDown() override { GeneralPrefsEditor::restartNoticeHook_ = nullptr; }

    void makePage(uint32_t options)
    {
        page_.reset();
        live_ = std::make_unique<GeneralPrefs>(Preferences::USER, "Kolvane", "2026.1", options);
        page_ = std::make_unique<GeneralPrefsEditor>(live_.get(), nullptr);
    }

    template <class T> T* control(const char* name)
    {
        T* widget = page_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Types into a field as a user does, then commits it by leaving it or
    // by Return.
    static void type(QLineEdit* field, const QString& text, bool leave)
    {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
        if (leave) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(field, &out);
        } else {
            QTest::keyClick(field, Qt::Key_Return);
        }
    }

    std::unique_ptr<GeneralPrefs> live_;
    std::unique_ptr<GeneralPrefsEditor> page_;
};

TEST_F(GeneralPrefsEditorTest, ProcessorRowShowsChoiceCountAndStatus)
{
    struct Case { int value; int choice; bool fieldShown; const char* field; const char* status; };
    const Case cases[] = {
        {0, 0, false, nullptr, "CPUs (8/8)"},    {-3, 2, true, "3", "CPUs (5/8)"}, {-12, 2, true, "7", "CPUs (1/8)"},
        {20, 1, true, "8", "CPUs (8/8)"},        {5, 1, true, "5", "CPUs (5/8)"},
        {INT_MIN, 2, true, "7", "CPUs (1/8)"},
    };
    for (const Case& c : cases) {
        makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
        page_->editPrefs()->CPUs_ = c.value;
        page_->refresh();
        EXPECT_EQ(control<QComboBox>("CPUsType")->currentIndex(), c.choice) << c.value;
        auto* field = control<QkvIntEditSlider>("CPUs");
        EXPECT_EQ(!field->isHidden(), c.fieldShown) << c.value;
        if (c.field) {
            EXPECT_EQ(field->text(), c.field) << c.value;
        }
        EXPECT_EQ(control<QLabel>("CPUsStatus")->text(), c.status) << c.value;
    }

    // With the processing row the first row is the one for rendering.
    makePage(GeneralPrefs::EDIT_PROCESSING_CPUS);
    page_->editPrefs()->processingCPUs_ = -2;
    page_->refresh();
    EXPECT_EQ(control<QLabel>("CPUsStatus")->text(), "CPUs (8/8) for rendering");
    EXPECT_EQ(control<QLabel>("processingCPUsStatus")->text(), "CPUs (6/8) for processing");
}

TEST_F(GeneralPrefsEditorTest, ProcessorChoiceAndCountAreStoredWithTheirSign)
{
    makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
    auto* choice = control<QComboBox>("CPUsType");
    auto* field = control<QkvIntEditSlider>("CPUs");
    choice->setCurrentIndex(2);
    emit choice->activated(2);
    EXPECT_EQ(page_->editPrefs()->CPUs_, -1);
    EXPECT_FALSE(field->isHidden());
    type(field, "3", false);
    EXPECT_EQ(page_->editPrefs()->CPUs_, -3);
    choice->setCurrentIndex(1);
    emit choice->activated(1);
    EXPECT_EQ(page_->editPrefs()->CPUs_, 1);
    type(field, "6", true);
    EXPECT_EQ(page_->editPrefs()->CPUs_, 6);
    EXPECT_EQ(control<QLabel>("CPUsStatus")->text(), "CPUs (6/8)");
    choice->setCurrentIndex(0);
    emit choice->activated(0);
    EXPECT_EQ(page_->editPrefs()->CPUs_, 0);
    EXPECT_TRUE(field->isHidden());
    EXPECT_EQ(live_->CPUs_, 0) << "only the edit copy changes";
}

TEST_F(GeneralPrefsEditorTest, RejectedEntriesSnapBackAndAcceptedOnesAreStored)
{
    makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
    auto* scale = control<QkvIntEditSlider>("manipulatorScale");
    type(scale, "0", true);
    EXPECT_EQ(page_->editPrefs()->manipulatorScale_, 100);
    EXPECT_EQ(scale->text(), "100");
    type(scale, "0", false);
    EXPECT_EQ(page_->editPrefs()->manipulatorScale_, 100) << "Return judges the typed text too";
    type(scale, "250", false);
    EXPECT_EQ(page_->editPrefs()->manipulatorScale_, 250);

    auto* undo = control<QkvIntEditSlider>("undoLevel");
    type(undo, "", true);
    EXPECT_EQ(page_->editPrefs()->undoLevel_, 0) << "an empty field reads as 0";
    EXPECT_EQ(undo->text(), "0");
    type(undo, "37", false);
    EXPECT_EQ(page_->editPrefs()->undoLevel_, 37);

    auto* nudge = control<QkvFloatEditSlider>("nudgeAmount");
    EXPECT_EQ(nudge->text(), "2.5");
    type(nudge, "0.5", false);
    EXPECT_EQ(page_->editPrefs()->nudgeAmount_, 0.5f) << "the field's minimum limits only dragging";
    EXPECT_EQ(nudge->text(), "0.5");

    auto* size = control<QkvFloatEditSlider>("maxObjectFileSize");
    EXPECT_EQ(size->text(), "100.0");
    type(size, "-3", true);
    EXPECT_EQ(page_->editPrefs()->maxObjectFileSize_, 0.0f);
    EXPECT_EQ(size->text(), "0.0");

    auto* browser = control<QLineEdit>("browserPath");
    type(browser, "xdg-open", true);
    EXPECT_EQ(page_->editPrefs()->browserPath_, "xdg-open");
}

TEST_F(GeneralPrefsEditorTest, UnitsAndStereoUnits)
{
    makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS | GeneralPrefs::EDIT_STEREO);
    auto* units = control<QComboBox>("units");
    const struct { const char* stored; int index; } shown[] = {
        {"mi", 0}, {"km", 1}, {"m", 2}, {"ft", 3}, {"in", 4}, {"cm", 5}, {"mm", 6}, {"parsec", 2}, {"", 2}};
    for (const auto& s : shown) {
        page_->editPrefs()->units_ = s.stored;
        page_->refresh();
        EXPECT_EQ(units->currentIndex(), s.index) << s.stored;
    }
    units->setCurrentIndex(6);
    emit units->activated(6);
    EXPECT_EQ(page_->editPrefs()->units_, "mm");

    auto* distance = control<QkvFloatEditSlider>("stereoComfortDistance");
    auto* distanceUnit = control<QkvComboBox>("stereoComfortDistanceUnit");
    EXPECT_EQ(distance->text(), "1.000");
    EXPECT_EQ(distanceUnit->currentText(), "Metres");
    distanceUnit->setCurrentIndex(0);
    emit distanceUnit->activated(0);
    EXPECT_EQ(distance->text(), "1000.000");
    EXPECT_FLOAT_EQ(page_->editPrefs()->stereoComfortDistance_, 1.0f);
    type(distance, "500", false);
    EXPECT_FLOAT_EQ(page_->editPrefs()->stereoComfortDistance_, 0.5f);
    EXPECT_EQ(distance->text(), "500.000");

    auto* width = control<QkvFloatEditSlider>("stereoComfortWidth");
    type(width, "-1", true);
    EXPECT_EQ(page_->editPrefs()->stereoComfortWidth_, 0.0f);
}

TEST_F(GeneralPrefsEditorTest, NodeOrderShowsTheRestartNoticeOnEveryToggle)
{
    makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
    auto* box = control<QCheckBox>("nodeSort");
    box->click();
    EXPECT_TRUE(page_->editPrefs()->nodeSort_);
    box->click();
    EXPECT_FALSE(page_->editPrefs()->nodeSort_);
    EXPECT_EQ(restartNotices, 2);
}

TEST_F(GeneralPrefsEditorTest, OptionsChooseTheRows)
{
    const char* const always[] = {"rightHanded", "splitClipsAtMissingFrames", "osNativeFileBrowser",
                                  "autoVersionCheck", "checkNow", "CPUs", "browserPath", "displayCalculator"};
    const char* const application[] = {"undoLevel", "manipulatorScale", "nudgeAmount", "units", "nodeSort",
                                       "maxObjectFileSize", "defaultObjectHand", "defaultObjectUp"};
    const char* const hidden[] = {"processingCPUs", "supportEmail", "finalRenderInBatch", "stereoComfortDistance",
                                  "stereoComfortWidth", "stereoLogScale"};
    makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
    for (const char* name : always)
        EXPECT_NE(page_->findChild<QWidget*>(name), nullptr) << name;
    for (const char* name : application)
        EXPECT_NE(page_->findChild<QWidget*>(name), nullptr) << name;
    for (const char* name : hidden)
        EXPECT_EQ(page_->findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(control<QLabel>("CPUsStatus")->text(), "CPUs (8/8)");

    makePage(0);
    for (const char* name : always)
        EXPECT_NE(page_->findChild<QWidget*>(name), nullptr) << name;
    for (const char* name : application)
        EXPECT_EQ(page_->findChild<QWidget*>(name), nullptr) << name;

    makePage(0xFFF);
    for (const char* name : hidden)
        EXPECT_NE(page_->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(GeneralPrefsEditorTest, ApplyAssignsOnlyARealChangeAndRevertRestores)
{
    makePage(GeneralPrefs::APPLICATION_EDITOR_OPTIONS);
    live_->nudgeAmount_ = 3.0f;
    page_->revert();
    EXPECT_EQ(control<QkvFloatEditSlider>("nudgeAmount")->text(), "3");

    page_->editPrefs()->nudgeAmount_ = 3.005f;
    page_->apply();
    EXPECT_EQ(live_->nudgeAmount_, 3.0f) << "within tolerance: no assignment";

    control<QCheckBox>("splitClipsAtMissingFrames")->click();
    control<QkvComboBox>("defaultObjectUp")->setCurrentIndex(1);
    emit control<QkvComboBox>("defaultObjectUp")->activated(1);
    page_->apply();
    EXPECT_TRUE(live_->splitClipsAtMissingFrames_);
    EXPECT_EQ(live_->defaultObjectUp_, 1);
    EXPECT_EQ(live_->nudgeAmount_, 3.005f);
    EXPECT_EQ(live_->getEditorOptions(), GeneralPrefs::APPLICATION_EDITOR_OPTIONS);

    control<QCheckBox>("rightHanded")->click();
    EXPECT_TRUE(page_->editPrefs()->rightHanded_);
    page_->revert();
    EXPECT_FALSE(page_->editPrefs()->rightHanded_);
    EXPECT_FALSE(control<QCheckBox>("rightHanded")->isChecked());
}

} // namespace
