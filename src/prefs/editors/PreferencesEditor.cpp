#include "prefs/editors/PreferencesEditor.h"

PreferencesEditor::PreferencesEditor(QWidget* parent) : QWidget(parent)
{
}

PreferencesEditor::~PreferencesEditor() = default;
