#include "product/kolvane/KvAcceptEvent.h"

KvAcceptEvent::KvAcceptEvent()
    : QEvent(eventType)
{
}

KvAcceptEvent::~KvAcceptEvent() = default;
