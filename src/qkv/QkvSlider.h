#pragma once

#include <QSlider>

// A slider that never takes keyboard focus, so that tool panels keep the
// keyboard for the viewer. A vertical slider runs bottom (minimum) to top
// (maximum) in its appearance and its controls.
class QkvSlider : public QSlider
{
    Q_OBJECT

public:
    QkvSlider(Qt::Orientation orientation, QWidget* parent = nullptr, const char* name = nullptr);
    // Range, page step and value with single step 1; tick marks below a
    // horizontal slider and left of a vertical one, ten intervals over the
    // range.
    QkvSlider(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
              QWidget* parent = nullptr, const char* name = nullptr);
};
