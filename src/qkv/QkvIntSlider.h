#pragma once

#include "qkv/QkvSlider.h"

// An integer slider. sliderValue() and setSlider() present a vertical slider's
// value mirrored (minimum + maximum - value), so that it rises upwards; the
// signal carries the mirrored value for either orientation, and panels that
// want a rising value from a horizontal slider invert its appearance and
// controls themselves.
class QkvIntSlider : public QkvSlider
{
    Q_OBJECT

public:
    QkvIntSlider(int minimum, int maximum, int pageStep, int value, Qt::Orientation orientation,
                 QWidget* parent = nullptr, const char* name = nullptr);

    virtual int sliderValue();

public slots:
    virtual void setSlider(int value);

signals:
    void sliderChanged(int value);

protected:
    void sliderChange(SliderChange change) override;
};
