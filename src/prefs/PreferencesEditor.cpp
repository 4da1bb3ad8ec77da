#include "prefs/PreferencesEditor.h"

PreferencesEditor::PreferencesEditor(QWidget* parent) : QWidget(parent)
{
}

PreferencesEditor::~PreferencesEditor() = default;
