#pragma once

#include "qkv/QkvPushButton.h"

#include <QColor>

// A push button that shows a colour, labels itself in black or white for
// contrast, and opens the colour dialog to change it. With pickOnClick a
// single left click opens the dialog; without, a left click only signals
// and a left double click opens it. leftClicked() also reports a colour
// chosen in the dialog.
class QkvColourSwatch : public QkvPushButton
{
    Q_OBJECT

public:
    QkvColourSwatch(QWidget* parent, const QColor& colour, bool pickOnClick);
    ~QkvColourSwatch() override;

    // Shows a colour without signalling.
    void setColour(const QColor& colour);
    const QColor& colour() const { return colour_; }

    // Runs the colour dialog; true when a colour was chosen (then shown and
    // signalled through leftClicked()).
    bool pickColour();

    // Replaces the modal colour dialog when set (tests): returns the chosen
    // colour, or an invalid one for a cancelled dialog.
    static QColor (*colourDialogHook_)(const QColor& initial, QWidget* parent);

signals:
    void leftClicked();
    void rightClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    QColor colour_;
    bool pickOnClick_ = false;
};
