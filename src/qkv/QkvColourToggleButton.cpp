#include "qkv/QkvColourToggleButton.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>

namespace {

QColor runColourDialog(const QColor& initial, QWidget* parent, const QString& title,
                       QColorDialog::ColorDialogOptions options)
{
    return QColorDialog::getColor(initial, parent, title, options);
}

} // namespace

QkvColourToggleButton::ColourDialogFunction QkvColourToggleButton::colourDialog_ = &runColourDialog;

QkvColourToggleButton::QkvColourToggleButton(const QString& text, QWidget* parent, const QColor& colour,
                                             bool showAlpha)
    : QkvPushButton(text, parent), colour_(colour), showAlpha_(showAlpha)
{
    setCheckable(true);
    setChecked(false);
    drawSwatch();
}

void QkvColourToggleButton::setColour(const QColor& colour)
{
    colour_ = colour;
    drawSwatch();
}

void QkvColourToggleButton::drawSwatch()
{
    QPixmap swatch(swatchWidth_, swatchHeight_);
    QColor fill = colour_;
    if (showAlpha_)
        fill.setAlpha(255);
    swatch.fill(fill);
    setIcon(QIcon(swatch));
    setIconSize(swatch.size());
}

void QkvColourToggleButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QColor picked = showAlpha_
                                  ? colourDialog_(colour_, this, tr("Select Colour"), QColorDialog::ShowAlphaChannel)
                                  : colourDialog_(colour_, this, QString(), QColorDialog::ColorDialogOptions());
        if (picked.isValid()) {
            colour_ = picked;
            emit colourChanged(picked);
            event->accept();
            return;
        }
    }
    QkvPushButton::mouseReleaseEvent(event);
}
