#include "qkv/QkvToolButton.h"

#include "utils/KvAssert.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

QkvToolButton::QkvToolButton(QWidget* parent, const char* name)
    : QToolButton(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    connect(&timer_, &QTimer::timeout, this, &QkvToolButton::slotTimeout);
}

QkvToolButton::~QkvToolButton()
{
    delete[] icons_;
}

void QkvToolButton::setAnimatedIconSet(int num, const QIcon* icons, int intervalMs)
{
    KV_ASSERT(num>=3);

    frame_ = 0;
    interval_ = intervalMs;
    delete[] icons_;
    icons_ = nullptr;
    numFrames_ = 0;

    // An empty set leaves the ordinary icon in place; a set of one or two
    // still shows its first picture (and, with two, loops on the second).
    if (num <= 0 || !icons)
        return;
    numFrames_ = num;
    icons_ = new QIcon[num];
    for (int i = 0; i < num; ++i)
        icons_[i] = icons[i];
    setIcon(icons_[0]);
}

void QkvToolButton::setAnimated(bool on)
{
    if (on) {
        timer_.start(interval_);
        return;
    }
    timer_.stop();
    frame_ = 0;
    if (icons_)
        setIcon(icons_[0]);
}

void QkvToolButton::setPopupMenu(QMenu* menu)
{
    popupMenu_ = menu;
}

void QkvToolButton::slotTimeout()
{
    // The loop needs a picture besides the resting one.
    if (!icons_ || numFrames_ < 2)
        return;
    ++frame_;
    if (frame_ >= numFrames_)
        frame_ = 1;
    setIcon(icons_[frame_]);
}

void QkvToolButton::mousePressEvent(QMouseEvent* event)
{
    if (popupMenu_ && event->button() == Qt::RightButton)
        popupMenu_->popup(QCursor::pos());
    QToolButton::mousePressEvent(event);
}

void QkvToolButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The default handling treats the second press as a press, so a right
    // double click pops the menu up again.
    QToolButton::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
