#include "qkv/KvAppEventFilter.h"

#include "qkv/KvAcceptEvent.h"
#include "qkv/KvCancelEvent.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

KvAppEventFilter::KvAppEventFilter(QObject* parent)
    : QObject(parent)
{
}

KvAppEventFilter::~KvAppEventFilter() = default;

void KvAppEventFilter::setTarget(QObject* target)
{
    target_ = target;
}

QObject* KvAppEventFilter::target() const
{
    return target_.data();
}

bool KvAppEventFilter::eventFilter(QObject* receiver, QEvent* event)
{
    QObject* target = target_.data();
    if (!target)
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }

    // Input reaches a top-level window object first and is then handed on
    // to the widget concerned; only that second delivery tells which widget
    // was clicked, so the window's own copy passes.
    if (receiver->inherits("QWidgetWindow"))
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (receiver == target)
            QCoreApplication::postEvent(target, new KvAcceptEvent);
        else
            QCoreApplication::postEvent(target, new KvCancelEvent);
        return true;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            QCoreApplication::postEvent(target, new KvCancelEvent);
        else
            QCoreApplication::postEvent(target, new KvAcceptEvent);
        return true;
    default:
        // Mouse presses and key releases.
        return true;
    }
}
