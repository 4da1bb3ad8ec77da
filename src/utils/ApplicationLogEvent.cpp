#include "utils/ApplicationLogEvent.h"

ApplicationLogEvent::ApplicationLogEvent(const std::string& text)
    : QEvent(EventType)
    , text_(text)
{
}

ApplicationLogEvent::~ApplicationLogEvent() = default;
