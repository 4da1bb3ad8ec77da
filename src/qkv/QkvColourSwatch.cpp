#include "qkv/QkvColourSwatch.h"

#include <QColorDialog>
#include <QMouseEvent>

QColor (*QkvColourSwatch::colourDialogHook_)(const QColor& initial, QWidget* parent) = nullptr;

QkvColourSwatch::QkvColourSwatch(QWidget* parent, const QColor& colour, bool pickOnClick)
    : QkvPushButton(parent)
{
    setColour(colour);
    pickOnClick_ = pickOnClick;
}

QkvColourSwatch::~QkvColourSwatch() = default;

void QkvColourSwatch::setColour(const QColor& colour)
{
    // Weighted towards green, which the eye sees brightest.
    const float luminance = 0.614f * colour.green() + 0.311f * colour.red() + 0.075f * colour.blue();
    const QColor text = luminance < 128.0f ? QColor(255, 255, 255) : QColor(0, 0, 0);

    QPalette pal = palette();
    pal.setBrush(QPalette::All, backgroundRole(), QBrush(colour));
    setPalette(pal);
    pal = palette();
    pal.setBrush(QPalette::All, foregroundRole(), QBrush(text));
    setPalette(pal);

    colour_ = colour;
    update();
}

bool QkvColourSwatch::pickColour()
{
    const QColor chosen = colourDialogHook_ ? colourDialogHook_(colour_, this) : QColorDialog::getColor(colour_, this);
    if (!chosen.isValid())
        return false;
    setColour(chosen);
    emit leftClicked();
    return true;
}

void QkvColourSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    bool picked = false;
    if (event->button() == Qt::LeftButton) {
        if (!pickOnClick_)
            emit leftClicked();
        else
            picked = pickColour();
    } else if (event->button() == Qt::RightButton) {
        emit rightClicked();
    }
    QkvPushButton::mouseReleaseEvent(event);
    if (picked)
        event->accept();
}

void QkvColourSwatch::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Replaces the push button's handling: the second press of a double
    // click is not a press here.
    if (!pickOnClick_ && event->button() == Qt::LeftButton && pickColour())
        event->accept();
}
