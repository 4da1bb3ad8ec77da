#pragma once

#include "qkv/QkvDialog.h"

class QkvFloatEditSlider;
class QkvPushButton;

// A small modal dialog asking for one float with an edit slider. The owner
// runs it with exec() and reads value() when it was accepted; after Cancel
// value() is the initial value again.
class QkvDialogFloatEdit : public QkvDialog
{
    Q_OBJECT

public:
    // firstStep and secondStep are the slider's small and large steps.
    QkvDialogFloatEdit(QWidget* parent, const QString& label, float value, float minimum, float maximum,
                       int decimals, float firstStep, float secondStep);

    float value() const { return value_; }

private slots:
    void slotEditChanged(float value);
    void slotOkayButton();
    void slotCancelButton();

private:
    float initialValue_;
    float value_;
    QkvFloatEditSlider* edit_ = nullptr;
    QkvPushButton* okayButton_ = nullptr;
    QkvPushButton* cancelButton_ = nullptr;
};
