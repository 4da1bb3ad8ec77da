#pragma once

#include <QEvent>
#include <QString>

#include <string>

class QObject;

// One line for the solver log of the camera-solve editor, posted from the
// solver (any thread) and appended by the log view on the GUI thread.
class QkvSolverLogEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 203);

    explicit QkvSolverLogEvent(const QString& text);
    ~QkvSolverLogEvent() override;

    const QString& text() const { return text_; }

private:
    QString text_;
};

// Posts the line to the receiver with normal priority (the event queue owns
// the event); nothing without a receiver. Safe from any thread.
void postSolverLog(const QString& text, QObject* receiver);
void postSolverLog(const std::string& text, QObject* receiver);
