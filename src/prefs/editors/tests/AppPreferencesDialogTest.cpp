#include "prefs/AppPreferences.h"
#include "prefs/editors/AppPreferencesDialog.h"
#include "prefs/editors/PreferencesEditor.h"
#include "prefs/editors/PreferencesEditors.h"
#include "prefs/GeneralPrefs.h"

#include "qkv/QkvIntEditSlider.h"
#include "qkv/QkvPushButton.h"
#include "testsupport/widgets/TestApplication.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace {

// A group with a page that only counts what the dialog asks of it.
class CountingPage;

class CountedGroup : public Preferences
{
public:
    CountedGroup(const char* key, const char* name, bool hasPage)
        : Preferences(key, name, USER), key_(key), hasPage_(hasPage)
    {
    }
    QString getKey() const override { return key_; }
    Preferences* clone() const override { return new CountedGroup(*this); }
    bool operator==(const Preferences& other) const override { return other.getKey() == getKey(); }
    bool operator!=(const Preferences& other) const override { return other.getKey() != getKey(); }
    void setDefaults() override {}
    void setXML(const XMLElement*) override {}
    PreferencesEditor* createEditor(QWidget* parent) override;

    QString key_;
    bool hasPage_;
    CountingPage* page_ = nullptr;
};

class CountingPage : public PreferencesEditor
{
public:
    using PreferencesEditor::PreferencesEditor;
    void apply() override { ++applies_; }
    void revert() override {}
    void refresh() override { ++refreshes_; }
    int applies_ = 0;
    int refreshes_ = 0;
};

PreferencesEditor* CountedGroup::createEditor(QWidget* parent)
{
    if (!hasPage_)
        return nullptr;
    page_ = new CountingPage(parent);
    return page_;
}

class Registry : public AppPreferences
{
public:
    Registry()
    {
        addPreferences(new GeneralPrefs(Preferences::USER, "Kolvane", "2026.1", 3793));
        addPreferences(new CountedGroup("cache", "Cache", true));
        addPreferences(new CountedGroup("batch", "Batch", false));
        addPreferences(new CountedGroup("viewer", "Cinema", true));
    }
    bool savePreferences(int*) override { return true; }
    GeneralPrefs& general() { return *static_cast<GeneralPrefs*>(getPreferences("general")); }
};

QString currentCategory(AppPreferencesDialog& dialog)
{
    QTreeWidgetItem* item = dialog.categoryTree()->currentItem();
    return item ? item->text(0) : QString();
}

QkvPushButton* button(AppPreferencesDialog& dialog, const QString& text)
{
    for (QkvPushButton* b : dialog.findChildren<QkvPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class AppPreferencesDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("OVERRIDE_NUM_PROCESSORS", "8", 1);
        testApplication();
        installPreferencesEditors();
    }
};

TEST_F(AppPreferencesDialogTest, CategoriesAreSortedAndTheKeyChoosesTheFirstPage)
{
    Registry registry;
    struct Case { QString key; const char* shown; };
    const Case cases[] = {{QString(), "Cache"}, {"general", "General"}, {"viewer", "Cinema"}, {"grading", "Cache"},
                          {"batch", "Cache"}};
    for (const Case& c : cases) {
        std::unique_ptr<AppPreferencesDialog> dialog(registry.createDialog(nullptr, c.key));
        QTreeWidget* tree = dialog->categoryTree();
        ASSERT_EQ(tree->topLevelItemCount(), 3) << "a group without a page has no category";
        EXPECT_EQ(tree->topLevelItem(0)->text(0), "Cache");
        EXPECT_EQ(tree->topLevelItem(1)->text(0), "Cinema");
        EXPECT_EQ(tree->topLevelItem(2)->text(0), "General");
        EXPECT_EQ(currentCategory(*dialog), c.shown) << c.key.toStdString();
        auto* item = static_cast<AppPreferencesDialog::Item*>(tree->currentItem());
        EXPECT_EQ(dialog->pageStack()->currentWidget(), item->groupBox_);
        EXPECT_EQ(item->page_->parentWidget(), item->groupBox_);
        // Pages in registration order.
        ASSERT_EQ(dialog->pages().size(), 3u);
        EXPECT_NE(dynamic_cast<PreferencesEditor*>(dialog->pages()[0]), nullptr);
        EXPECT_EQ(dialog->pages()[1]->parentWidget()->parentWidget(), dialog->pageStack());
        EXPECT_TRUE(dialog->isModal());
    }
}

TEST_F(AppPreferencesDialogTest, ApplyCommitsTheFieldBeingEditedAndSignalsOnce)
{
    for (bool shown : {true, false}) {
        Registry registry;
        std::unique_ptr<AppPreferencesDialog> dialog(registry.createDialog(nullptr, "general"));
        QSignalSpy changed(dialog.get(), &AppPreferencesDialog::changed);
        if (shown) {
            dialog->show();
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        }
        auto* undo = dialog->findChild<QkvIntEditSlider*>("undoLevel");
        ASSERT_NE(undo, nullptr);
        undo->setFocus();
        undo->selectAll();
        QTest::keyClicks(undo, "12");
        ASSERT_EQ(undo->text(), "12");
        EXPECT_EQ(registry.general().undoLevel_, 2);

        QkvPushButton* apply = button(*dialog, "Apply");
        ASSERT_NE(apply, nullptr);
        if (shown)
            QTest::mouseClick(apply, Qt::LeftButton);
        else
            apply->click();
        EXPECT_EQ(registry.general().undoLevel_, 12) << (shown ? "shown" : "hidden");
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(undo->text(), "12");
    }
}

TEST_F(AppPreferencesDialogTest, ApplyWithoutEditsAppliesEveryPageAndSignalsOnce)
{
    Registry registry;
    std::unique_ptr<AppPreferencesDialog> dialog(registry.createDialog(nullptr, "viewer"));
    auto* cache = static_cast<CountedGroup*>(registry.getPreferences("cache"))->page_;
    auto* viewer = static_cast<CountedGroup*>(registry.getPreferences("viewer"))->page_;
    const int viewerRefreshes = viewer->refreshes_;
    QSignalSpy changed(dialog.get(), &AppPreferencesDialog::changed);
    button(*dialog, "Apply")->click();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(cache->applies_, 1);
    EXPECT_EQ(viewer->applies_, 1);
    EXPECT_EQ(viewer->refreshes_, viewerRefreshes + 1) << "the current page is refreshed after applying";
    EXPECT_TRUE(registry.general() == GeneralPrefs(Preferences::USER, "", "", 0));

    QSignalSpy finished(dialog.get(), &QDialog::finished);
    button(*dialog, "OK")->click();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(cache->applies_, 2);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

TEST_F(AppPreferencesDialogTest, EditsSurviveSwitchingCategoriesAndCancelDropsThem)
{
    Registry registry;
    std::unique_ptr<AppPreferencesDialog> dialog(registry.createDialog(nullptr, "general"));
    dialog->show();
    auto* rightHanded = dialog->findChild<QCheckBox*>("rightHanded");
    ASSERT_NE(rightHanded, nullptr);
    // On the box itself: the row's check box has no text beside it.
    QTest::mouseClick(rightHanded, Qt::LeftButton, {}, QPoint(6, rightHanded->height() / 2));
    ASSERT_TRUE(rightHanded->isChecked());

    ASSERT_TRUE(dialog->showCategory("cache"));
    EXPECT_EQ(currentCategory(*dialog), "Cache");
    ASSERT_TRUE(dialog->showCategory("general"));
    EXPECT_TRUE(rightHanded->isChecked());
    EXPECT_FALSE(dialog->showCategory("batch"));

    QSignalSpy changed(dialog.get(), &AppPreferencesDialog::changed);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(button(*dialog, "Cancel"), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(registry.general().rightHanded_);
}

// Apply and OK hand the registry, with the edits in it, to the applied hook
// before the owner hears of them; Cancel does not.
TEST_F(AppPreferencesDialogTest, ApplyRunsTheAppliedHookWithTheEditedValues)
{
    Registry registry;
    std::unique_ptr<AppPreferencesDialog> dialog(registry.createDialog(nullptr, "general"));
    QSignalSpy changed(dialog.get(), &AppPreferencesDialog::changed);
    std::vector<QString> seen;
    AppPreferences::setAppliedHook([&](const AppPreferences& applied) {
        EXPECT_EQ(&applied, &registry);
        EXPECT_EQ(changed.count(), int(seen.size())) << "the hook runs before changed()";
        seen.push_back(static_cast<const GeneralPrefs*>(applied.getPreferences("general"))->getBrowserPath());
    });

    auto* browser = dialog->findChild<QLineEdit*>("browserPath");
    ASSERT_NE(browser, nullptr);
    browser->setText("firefox --new-window %s");
    emit browser->returnPressed();
    button(*dialog, "Apply")->click();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "firefox --new-window %s");

    browser->setText("opera %s");
    emit browser->returnPressed();
    button(*dialog, "OK")->click();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "opera %s");

    std::unique_ptr<AppPreferencesDialog> cancelled(registry.createDialog(nullptr, "general"));
    button(*cancelled, "Cancel")->click();
    EXPECT_EQ(seen.size(), 2u);
    AppPreferences::setAppliedHook(nullptr);
}

} // namespace
