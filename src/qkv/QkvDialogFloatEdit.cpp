#include "qkv/QkvDialogFloatEdit.h"

#include "qkv/QkvFloatEditSlider.h"
#include "qkv/QkvPushButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QkvDialogFloatEdit::QkvDialogFloatEdit(QWidget* parent, const QString& label, float value, float minimum,
                                       float maximum, int decimals, float firstStep, float secondStep)
    : QkvDialog(parent, "floatEdit", true), initialValue_(value), value_(value)
{
    auto* layout = new QVBoxLayout(this);

    auto* valueRow = new QHBoxLayout;
    layout->addLayout(valueRow);
    valueRow->addWidget(new QLabel(label, this));
    edit_ = new QkvFloatEditSlider(minimum, maximum, this);
    edit_->setFixedWidth(100);
    edit_->setPrecision(decimals);
    edit_->setValue(value);
    edit_->setSmallStep(firstStep);
    edit_->setLargeStep(secondStep);
    valueRow->addWidget(edit_);
    connect(edit_, &QkvFloatEditSlider::valueChanged, this, &QkvDialogFloatEdit::slotEditChanged);

    auto* buttonRow = new QHBoxLayout;
    layout->addLayout(buttonRow);
    cancelButton_ = new QkvPushButton(tr("Cancel"), this);
    buttonRow->addWidget(cancelButton_);
    buttonRow->addStretch();
    okayButton_ = new QkvPushButton(tr("Okay"), this);
    buttonRow->addWidget(okayButton_);
    connect(cancelButton_, &QPushButton::clicked, this, &QkvDialogFloatEdit::slotCancelButton);
    connect(okayButton_, &QPushButton::clicked, this, &QkvDialogFloatEdit::slotOkayButton);
}

void QkvDialogFloatEdit::slotEditChanged(float value)
{
    value_ = value;
}

void QkvDialogFloatEdit::slotOkayButton()
{
    // The buttons take no focus, so a value typed without Return has not
    // been committed yet.
    edit_->commitText();
    accept();
}

void QkvDialogFloatEdit::slotCancelButton()
{
    value_ = initialValue_;
    reject();
}
