#pragma once

#include "qkv/QkvSlider.h"

// A float slider on top of the integer slider: the range, page step and value
// are held multiplied by 10000 (four decimals). A vertical slider presents its
// value mirrored so that it rises upwards.
class QkvFloatSlider : public QkvSlider
{
    Q_OBJECT

public:
    QkvFloatSlider(float minimum, float maximum, float pageStep, float value, Qt::Orientation orientation,
                   QWidget* parent = nullptr, const char* name = nullptr);

    virtual float sliderValue();

    // floor(x * 10000 + 0.5), kept inside the int range.
    static int toSliderUnits(float x);

public slots:
    virtual void setSlider(float value);

signals:
    void sliderChanged(float value);

protected:
    void sliderChange(SliderChange change) override;
};
