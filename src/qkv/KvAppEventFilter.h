#pragma once

#include <QObject>
#include <QPointer>

// The application-wide event filter. Without a target every event passes.
// With a target (the armed delete button) it decides the button's outcome
// from the next mouse release or key press anywhere in the application and
// posts it to the button as a KvAcceptEvent or KvCancelEvent; mouse presses,
// mouse releases and key events never reach their receivers meanwhile.
class KvAppEventFilter : public QObject
{
    Q_OBJECT
public:
    explicit KvAppEventFilter(QObject* parent = nullptr);
    ~KvAppEventFilter() override;

    void setTarget(QObject* target);
    QObject* target() const;

    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    QPointer<QObject> target_;
};
