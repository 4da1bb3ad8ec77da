#pragma once

#include <string>

// Writes "INFO: " and the text to the application log: the form in which
// batch runs (macro mode 2) report instead of showing dialogs.
void logInfo(const std::string& text);
