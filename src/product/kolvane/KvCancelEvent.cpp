#include "product/kolvane/KvCancelEvent.h"

KvCancelEvent::KvCancelEvent()
    : QEvent(eventType)
{
}

KvCancelEvent::~KvCancelEvent() = default;
