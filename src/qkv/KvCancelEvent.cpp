#include "qkv/KvCancelEvent.h"

KvCancelEvent::KvCancelEvent()
    : QEvent(eventType)
{
}

KvCancelEvent::~KvCancelEvent() = default;
