#pragma once

#include "prefs/editors/PreferencesEditor.h"
#include "prefs/KeyboardMousePrefs.h"

class KvKeyTable;
class QTabWidget;
class QTableWidget;
class QkvPushButton;

// The "Keyboard/Mouse" page: the mouse actions in one table and, on one tab
// per keyboard-map module, the keyboard actions, each with its binding as
// editable text. An edited cell at once shows the binding as it was
// understood ("ctrl+shift+a" becomes "Shift+Ctrl+A"). The bindings can be
// saved to and loaded from a file of their own, and printed.
class KeyboardMousePrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    KeyboardMousePrefsEditor(KeyboardMousePrefs* prefs, QWidget* parent);
    ~KeyboardMousePrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    const KeyboardMousePrefs& editCopy() const { return editPrefs_; }
    QTableWidget* mouseTable() const { return mouseTable_; }
    QTabWidget* keyTabs() const { return tabs_; }

    // The overview of every described binding of the edit copy as HTML: a
    // section for the mouse and one per module, each in blocks of three
    // columns.
    QString bindingsHtml() const;

    // Replaces the modal warning box of save and load when set (tests).
    static void (*warningHook_)(QWidget* parent, const QString& title, const QString& text);

private slots:
    void keyValueChanged(uint modulePosition, int row, int column);
    void mouseValueChanged(int row, int column);
    void resetButton();
    void printButton();
    void saveButton();
    void loadButton();

private:
    void refreshMouseTable();
    void refreshKeyTable(KvKeyTable* table);
    void warn(const QString& text);

    KeyboardMousePrefs* prefs_;
    KeyboardMousePrefs editPrefs_;
    QTableWidget* mouseTable_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QkvPushButton* resetButton_ = nullptr;
    QkvPushButton* printButton_ = nullptr;
    QkvPushButton* saveButton_ = nullptr;
    QkvPushButton* loadButton_ = nullptr;
};
