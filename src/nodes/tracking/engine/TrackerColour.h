#pragma once

#include <QColor>

// The colour tracks are drawn in when they carry no colour of their own.
// One value for the whole process; the main window sets it from the display
// preferences, and tracking workers may read it at any time.
void setTrackerColour(const QColor& colour);
// Yellow (255, 255, 0) until set.
QColor trackerColour();
