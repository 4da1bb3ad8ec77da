#pragma once

#include <QWidget>

// The base of every page of the preferences dialog. A page keeps a pointer to
// its live group (not owned) and an edit copy made with the group's clone
// (owned); its widgets change only the edit copy.
class PreferencesEditor : public QWidget
{
public:
    explicit PreferencesEditor(QWidget* parent);
    ~PreferencesEditor() override;

    // Copies the edit copy into the live group when the two differ.
    virtual void apply() = 0;
    // Copies the live group into the edit copy, then refreshes.
    virtual void revert() = 0;
    // Shows the edit copy in the widgets.
    virtual void refresh() = 0;
};
