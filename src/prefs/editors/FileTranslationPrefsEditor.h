#pragma once

#include "prefs/editors/PreferencesEditor.h"

class FileTranslationPrefs;
class KvFileTable;

// The "File Translations" page: a two-column table of global and local
// names that always ends with one empty row to type a new pair into.
class FileTranslationPrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    FileTranslationPrefsEditor(FileTranslationPrefs* prefs, QWidget* parent);
    ~FileTranslationPrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    KvFileTable* fileTable() const { return table_; }
    const FileTranslationPrefs& editCopy() const { return *editPrefs_; }

private slots:
    void valueChanged(int row, int column);

private:
    FileTranslationPrefs* prefs_;
    FileTranslationPrefs* editPrefs_;
    KvFileTable* table_ = nullptr;
};
