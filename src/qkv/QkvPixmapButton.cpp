#include "qkv/QkvPixmapButton.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>

QkvPixmapButton::QkvPixmapButton(QWidget* parent, const QPixmap& normal, const QPixmap& active, const char* name)
    : QToolButton(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setBackgroundRole(QPalette::Window);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal, QIcon::Off);
    icon.addPixmap(active, QIcon::Active, QIcon::Off);
    setIcon(icon);
}

QkvPixmapButton::~QkvPixmapButton() = default;

QSize QkvPixmapButton::sizeHint() const
{
    ensurePolished();
    const int extent = iconSize().height() > 22 ? 32 : 22;
    // The picture's own size, scaled down to fit the box, independent of the
    // screen's pixel ratio.
    const QSize size = icon().actualSize(QSize(extent, extent), QIcon::Normal, QIcon::Off);
    return QSize(std::max(size.width(), 16), std::max(size.height(), 16));
}

void QkvPixmapButton::mousePressEvent(QMouseEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    shiftDown_ = modifiers.testFlag(Qt::ShiftModifier);
    controlDown_ = modifiers.testFlag(Qt::ControlModifier);
    altDown_ = modifiers.testFlag(Qt::AltModifier);
    QToolButton::mousePressEvent(event);
}
