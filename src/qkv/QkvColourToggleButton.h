#pragma once

#include "qkv/QkvPushButton.h"

#include <QColor>
#include <QColorDialog>

// A checkable push button whose icon is a small swatch of its colour. A left
// click toggles it; a right click lets the user pick another colour, which is
// announced through colourChanged (owners show it with setColour).
class QkvColourToggleButton : public QkvPushButton
{
    Q_OBJECT

public:
    QkvColourToggleButton(const QString& text, QWidget* parent, const QColor& colour, bool showAlpha);

    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }

    // Asks the user for a colour; an invalid colour when cancelled. Tests
    // replace it so that no modal dialog runs.
    using ColourDialogFunction = QColor (*)(const QColor& initial, QWidget* parent, const QString& title,
                                            QColorDialog::ColorDialogOptions options);
    static ColourDialogFunction colourDialog_;

signals:
    void colourChanged(QColor colour);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawSwatch();

    QColor colour_;
    const int swatchWidth_ = 4;
    const int swatchHeight_ = 12;
    bool showAlpha_;
};
