#pragma once

#include <QIcon>
#include <QString>

class QImage;
class QPalette;
class QWidget;

// Icons compiled into the program are complete PNG files stored one byte per
// 32-bit element (the low 8 bits), with their byte count. The icons made
// here hold six opaque pixmaps (Normal, Active, Disabled x On, Off): the
// image composited over the button's own colours, in grey when disabled.

// Gives a control its tool tip and keeps the program's pale-yellow tool-tip
// colour as the application-wide tool-tip palette.
void setWidgetToolTip(QWidget* widget, const QString& text);

// Decodes the icon data and builds the icon from the widget's palette (the
// default palette without a widget). With a widget, fixes its size to the
// image plus 4 pixels each way and, for a button, its icon size to the
// image's. Data that is not an image gives a null icon and changes nothing.
QIcon makeButtonIcon(int byteCount, const unsigned int* data, QWidget* widget = nullptr);

// The same with the On pixmaps made from the first image and the Off ones
// from the second; sizes come from the first image.
QIcon makeButtonIcon(int byteCountOn, const unsigned int* dataOn, int byteCountOff, const unsigned int* dataOff,
                     QWidget* button);

// The six pixmaps made from one image and the given palette; touches no widget.
QIcon makeIconFromImage(const QImage& image, const QPalette& palette);

QIcon emptyIcon();

// Posts a left-button release at the cursor to the widget, so that a key
// handler can operate (arm) a button from the keyboard.
void postMouseReleaseEvent(QWidget* widget);
