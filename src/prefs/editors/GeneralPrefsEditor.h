#pragma once

#include "prefs/editors/PreferencesEditor.h"

#include <QString>

#include <utility>
#include <vector>

class GeneralPrefs;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QkvComboBox;
class QkvFloatEditSlider;
class QkvIntEditSlider;
class QkvPushButton;

// The page of the general group: one grid row per setting, label on the left
// and control on the right. Which optional rows exist follows the group's
// editor options. Text fields commit on Return and when they lose the focus;
// every commit ends in refresh, so a rejected entry snaps back to the stored
// value.
class GeneralPrefsEditor : public PreferencesEditor
{
    Q_OBJECT
public:
    GeneralPrefsEditor(GeneralPrefs* prefs, QWidget* parent);
    ~GeneralPrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    // The copy the controls edit.
    GeneralPrefs* editPrefs() const { return editPrefs_; }

    // Replaces the restart notice of the node-order box when set (tests), so
    // that no modal box is shown.
    static void (*restartNoticeHook_)(QWidget* parent, const QString& title, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void rightHandedChanged(bool on);
    void autoVersionCheckChanged(bool on);
    void splitClipsAtMissingFramesChanged(bool on);
    void osNativeFileBrowserChanged(bool on);
    void writeCleanupFlowChanged(bool on);
    void finalRenderInBatchChanged(bool on);
    void manualCheckVersion();
    void undoEditChanged();
    void manipulatorScaleChanged();
    void nudgeAmountChanged();
    void CPUsTypeChanged();
    void CPUsChanged();
    void processingCPUsTypeChanged();
    void processingCPUsChanged();
    void browserPathChanged();
    void unitsChanged();
    void supportEmailChanged();
    void slotNodeSortBoxChanged(bool on);
    void slotMaxObjectFileSizeTextChanged();
    void slotDefaultHandChanged(int index);
    void slotDefaultUpChanged(int index);
    void slotStereoComfortDistanceTextChanged();
    void slotStereoComfortDistanceBox(int index);
    void slotStereoComfortWidthTextChanged();
    void slotStereoComfortWidthBox(int index);
    void slotStereoLogScaleToggled(bool on);
    void slotDisplayCalculatorToggled(bool on);

private:
    using CommitSlot = void (GeneralPrefsEditor::*)();

    QCheckBox* addCheckRow(QGridLayout* grid, int& row, const QString& label, const char* name);
    void addProcessorRow(QGridLayout* grid, int& row, QComboBox*& type, QkvIntEditSlider*& field,
                         QLabel*& status, const char* name);
    // Return, focus-out and the slider's own returnPressed all commit.
    void watchField(QLineEdit* field, CommitSlot slot);
    void refreshProcessors(int value, QComboBox* type, QkvIntEditSlider* field, QLabel* status,
                           const QString& statusFormat);
    static int storedProcessors(QComboBox* type, int count);

    GeneralPrefs* prefs_;
    GeneralPrefs* editPrefs_;

    QCheckBox* rightHandedBox_ = nullptr;
    QCheckBox* splitClipsBox_ = nullptr;
    QCheckBox* osNativeFileBrowserBox_ = nullptr;
    QCheckBox* autoVersionCheckBox_ = nullptr;
    QkvPushButton* checkNowButton_ = nullptr;
    QComboBox* CPUsTypeBox_ = nullptr;
    QkvIntEditSlider* CPUsEdit_ = nullptr;
    QLabel* CPUsStatus_ = nullptr;
    QComboBox* processingCPUsTypeBox_ = nullptr;
    QkvIntEditSlider* processingCPUsEdit_ = nullptr;
    QLabel* processingCPUsStatus_ = nullptr;
    QLineEdit* browserPathEdit_ = nullptr;
    QkvIntEditSlider* undoEdit_ = nullptr;
    QkvIntEditSlider* manipulatorScaleEdit_ = nullptr;
    QkvFloatEditSlider* nudgeAmountEdit_ = nullptr;
    QComboBox* unitsBox_ = nullptr;
    QCheckBox* nodeSortBox_ = nullptr;
    QLineEdit* supportEmailEdit_ = nullptr;
    QCheckBox* finalRenderInBatchBox_ = nullptr;
    QkvFloatEditSlider* maxObjectFileSizeEdit_ = nullptr;
    QkvComboBox* defaultHandBox_ = nullptr;
    QkvComboBox* defaultUpBox_ = nullptr;
    QkvFloatEditSlider* stereoComfortDistanceEdit_ = nullptr;
    QkvComboBox* stereoComfortDistanceBox_ = nullptr;
    QkvFloatEditSlider* stereoComfortWidthEdit_ = nullptr;
    QkvComboBox* stereoComfortWidthBox_ = nullptr;
    QCheckBox* stereoLogScaleBox_ = nullptr;
    QCheckBox* displayCalculatorBox_ = nullptr;

    std::vector<std::pair<QObject*, CommitSlot>> fieldSlots_;
};
