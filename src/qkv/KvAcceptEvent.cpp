#include "qkv/KvAcceptEvent.h"

KvAcceptEvent::KvAcceptEvent()
    : QEvent(eventType)
{
}

KvAcceptEvent::~KvAcceptEvent() = default;
