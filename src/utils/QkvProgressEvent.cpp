#include "utils/QkvProgressEvent.h"

QkvProgressEvent::QkvProgressEvent(int value)
    : QEvent(kType)
    , value_(value)
{
}

QkvProgressEvent::~QkvProgressEvent() = default;
