#pragma once

#include <QEvent>

#include <string>

// Carries log text (one or more complete lines, each ending in a line feed)
// to the object that shows the log. Created with new and posted; the event
// queue owns and deletes it.
class ApplicationLogEvent : public QEvent
{
public:
    static constexpr QEvent::Type EventType = static_cast<QEvent::Type>(QEvent::User + 108);

    explicit ApplicationLogEvent(const std::string& text);
    ~ApplicationLogEvent() override;

    const std::string& text() const { return text_; }

private:
    std::string text_;
};
