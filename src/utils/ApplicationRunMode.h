#pragma once

// How the application runs, process-wide: read by engines that would
// otherwise ask the user something.
enum ApplicationRunModeValue { RUN_INTERACTIVE = 0, RUN_SCRIPT = 1, RUN_COMMAND_LINE = 2 };

// 0 interactive (the default), 1 while a script runs, 2 command line.
int applicationRunMode();
void setApplicationRunMode(int mode);

// Whether the application shows a graphical interface (false until the
// main window says otherwise).
bool applicationHasGui();
void setApplicationHasGui(bool on);

// Whether single-frame and stationary cameras may be solved: false until
// the main window is built, which allows them.
bool allowStationarySolve();
void setAllowStationarySolve(bool on);
