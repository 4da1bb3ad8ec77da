#pragma once

#include "prefs/editors/PreferencesEditor.h"

#include "clips/QuicktimeFile.h"

#include <utility>
#include <vector>

class ExportPrefs;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QkvComboBox;
class QkvIntEditSlider;

// The "Export" page. The codec and quality rows are enabled only while the
// format is "MOV" and are filled only when movie support is available.
class ExportPrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    ExportPrefsEditor(ExportPrefs* prefs, QWidget* parent);
    ~ExportPrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    const ExportPrefs& editCopy() const { return *editPrefs_; }

private slots:
    void exportDirChanged(const QString& text);
    void exportDirSelect();
    void formatChanged(const QString& text);
    void quicktimeCodecChanged(const QString& text);
    void quicktimeQualityChanged(const QString& text);
    void numberPaddingChanged(const QString& text);
    void dpxExportAlphaChanged(bool on);
    void exportSourceHeaderChanged(bool on);
    void exportInfoFileChanged(bool on);
    void exportSequentialChanged(bool on);
    void preserveHardLinksChanged(bool on);

private:
    ExportPrefs* prefs_;
    ExportPrefs* editPrefs_;
    std::vector<QuicktimeCodec> codecs_;
    std::vector<std::pair<QString, int>> qualities_;

    QLineEdit* directory_ = nullptr;
    QToolButton* directoryButton_ = nullptr;
    QkvComboBox* format_ = nullptr;
    QLabel* codecLabel_ = nullptr;
    QkvComboBox* codec_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QkvComboBox* quality_ = nullptr;
    QkvIntEditSlider* padding_ = nullptr;
    QCheckBox* dpxWithoutAlpha_ = nullptr;
    QCheckBox* exportSourceHeader_ = nullptr;
    QCheckBox* exportInfoFile_ = nullptr;
    QCheckBox* exportSequential_ = nullptr;
    QCheckBox* preserveHardLinks_ = nullptr;
};
