#pragma once

#include "prefs/editors/PreferencesEditor.h"

class ImportEditPrefs;
class KvFileTable;
class QCheckBox;

// The "Import edit" page: the rules for locating missing footage in a table
// that always ends with one empty row to type a new rule into, and the
// switches of edit-list import.
class ImportEditPrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    ImportEditPrefsEditor(ImportEditPrefs* prefs, QWidget* parent);
    ~ImportEditPrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    KvFileTable* fileTable() const { return table_; }
    const ImportEditPrefs& editCopy() const { return *editPrefs_; }

private slots:
    void slotValueChanged(int row, int column);
    void slotOneClipPerEditChanged();
    void slotUseSequenceChanged();
    void slotImmediateImportChanged();
    void slotUseReferencedMaterialFirstChanged();
    void slotCheckVersionChanged();

private:
    ImportEditPrefs* prefs_;
    ImportEditPrefs* editPrefs_;
    KvFileTable* table_ = nullptr;
    QCheckBox* oneClipPerEdit_ = nullptr;
    // Only with the page option that shows it.
    QCheckBox* useSequence_ = nullptr;
    QCheckBox* immediateImport_ = nullptr;
    QCheckBox* useReferencedMaterialFirst_ = nullptr;
    QCheckBox* checkVersion_ = nullptr;
};
