#pragma once

#include "geometry/ParamRange.h"

#include <QWidget>

class QLineEdit;
class QSlider;
class QToolButton;

// A number editor made of a line edit, a horizontal slider and a "<" button
// that restores the reset value. Mode 1 edits integers, any other mode
// floats. The slider runs over the value times 1000.
//
// valueChanged(int) (integer mode) or valueChanged(float) (float mode) is
// emitted when the user types a value (Return or focus loss; taken as typed,
// not clamped), moves the slider or presses the reset button. Values set by
// the program (setValue, setRange) are shown without a signal, so an owner
// that refreshes the editor from its model never writes the shown, possibly
// slider-limited, value back into the model.
class ThumbEditor : public QWidget
{
    Q_OBJECT

public:
    ThumbEditor(QWidget* parent, int mode, const char* name);
    ~ThumbEditor() override;

    // Clamps the value with the range's own clamp bits and sets the slider
    // limits to min x 1000 and max x 1000.
    void setRange(const ParamRange& range);
    // Limits the value to the slider's range / 1000 and shows it; with
    // asReset it also becomes the value the reset button restores.
    void setValue(float value, bool asReset);

    float value() const { return value_; }
    float resetValue() const { return resetValue_; }
    bool isIntegerMode() const { return mode_ == 1; }

    QLineEdit* lineEdit() const { return edit_; }
    QSlider* slider() const { return slider_; }
    QToolButton* resetButton() const { return reset_; }

signals:
    void valueChanged(int value);
    void valueChanged(float value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void textEntered();
    void sliderChanged(int position);
    void resetPressed();

private:
    void display(float value);
    void emitValue();
    QString text(float value) const;

    int mode_;
    float value_ = 0.0f;
    float resetValue_ = 0.0f;
    bool updating_ = false;
    QLineEdit* edit_;
    QSlider* slider_;
    QToolButton* reset_;
};
