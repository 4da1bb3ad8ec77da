#include "qkv/QkvPushButton.h"

#include <QMouseEvent>

QkvPushButton::QkvPushButton(QWidget* parent)
    : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QkvPushButton::QkvPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

QkvPushButton::~QkvPushButton() = default;

void QkvPushButton::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    shiftDown_ = modifiers.testFlag(Qt::ShiftModifier);
    controlDown_ = modifiers.testFlag(Qt::ControlModifier);
    altDown_ = modifiers.testFlag(Qt::AltModifier);
    QPushButton::mousePressEvent(event);
}

void QkvPushButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's handling treats the double click as one more press, so the
    // flags are recorded again and the button goes down.
    QWidget::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
