#pragma once

#include "prefs/editors/PreferencesEditor.h"

class FavouritesPrefs;
class KvFileTable;
class QCheckBox;
class QkvComboBox;
class QkvDeleteButton;

// The "Media bins" page: the favourite folders in a table that always ends
// in one empty row to type a new folder into, the media-bin switches, and
// the clip-deletion action and reasons that the group's options ask for.
class FavouritesPrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    FavouritesPrefsEditor(FavouritesPrefs* prefs, QWidget* parent);
    ~FavouritesPrefsEditor() override;

    // Always assigns the edit copy, then refreshes.
    void apply() override;
    void revert() override;
    void refresh() override;

    const FavouritesPrefs* editPrefs() const { return editPrefs_; }
    KvFileTable* fileTable() const { return fileTable_; }
    // Null for rows the options leave out.
    QCheckBox* vaultBox() const { return vaultBox_; }
    QCheckBox* externalBox() const { return externalBox_; }
    QCheckBox* hiddenBox() const { return hiddenBox_; }
    QCheckBox* folderBox() const { return folderBox_; }
    QCheckBox* relativeBox() const { return relativeBox_; }
    QCheckBox* emptyDirectoriesBox() const { return emptyDirectoriesBox_; }
    // Reason bits 0 to 3.
    QCheckBox* preventBox(int bit) const;
    QkvComboBox* deleteActionBox() const { return deleteActionBox_; }
    QkvDeleteButton* emptyTrashButton() const { return emptyTrashButton_; }

private slots:
    void slotValueChanged(int row, int column);
    void slotVaultChanged();
    void slotExternalChanged();
    void slotHiddenChanged();
    void slotFolderChanged();
    void slotRelativeChanged();
    void slotEmptyDirectoriesChanged();
    void slotDeleteClipActionChanged(int index);
    void slotDeleteClipPreventChanged();

private:
    void takeSwitch(QCheckBox* box, bool& value);

    FavouritesPrefs* prefs_;
    FavouritesPrefs* editPrefs_;
    KvFileTable* fileTable_ = nullptr;
    QCheckBox* vaultBox_ = nullptr;
    QCheckBox* externalBox_ = nullptr;
    QCheckBox* hiddenBox_ = nullptr;
    QCheckBox* folderBox_ = nullptr;
    QCheckBox* relativeBox_ = nullptr;
    QCheckBox* emptyDirectoriesBox_ = nullptr;
    QCheckBox* preventBoxes_[4] = {};
    QkvComboBox* deleteActionBox_ = nullptr;
    QkvDeleteButton* emptyTrashButton_ = nullptr;
};
