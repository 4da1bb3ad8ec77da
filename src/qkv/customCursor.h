#pragma once

#include <QCursor>

// The program's own bitmap cursors, by index: 0 open hand (panning),
// 1 magnifier with a plus (zooming), 2 eyedropper (colour picking),
// 3 thin cross-hair. Any other index gives Qt's arrow cursor. Built together
// on first use, on the GUI thread, and kept for the life of the program.
QCursor customCursor(unsigned int index);
