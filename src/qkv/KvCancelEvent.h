#pragma once

#include <QEvent>

// Posted to the armed delete button: the deletion is cancelled.
class KvCancelEvent : public QEvent
{
public:
    static constexpr QEvent::Type eventType = static_cast<QEvent::Type>(QEvent::User + 105);

    KvCancelEvent();
    ~KvCancelEvent() override;
};
