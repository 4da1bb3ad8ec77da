#pragma once

// The process-wide macro mode: 0 while the user works interactively, 1 while
// the tracking-tree widget runs a macro script, 2 while a command from the
// command line or the command port runs a macro. While it is not 0 editors
// ask no questions and take a fixed answer; with 2 long operations report
// progress as log lines instead of dialogs. Any thread may read or set it.
int macroMode();
void setMacroMode(int mode);
