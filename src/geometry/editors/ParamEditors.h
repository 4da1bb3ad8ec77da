#pragma once

// Installs the editor maker of every parameter kind (Param::setEditorMaker).
// The application calls it once at start-up, before any editor is opened;
// calling it again changes nothing.
void installParamEditors();
