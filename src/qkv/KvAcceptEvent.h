#pragma once

#include <QEvent>

// Posted to the armed delete button: the deletion is confirmed.
class KvAcceptEvent : public QEvent
{
public:
    static constexpr QEvent::Type eventType = static_cast<QEvent::Type>(QEvent::User + 104);

    KvAcceptEvent();
    ~KvAcceptEvent() override;
};
