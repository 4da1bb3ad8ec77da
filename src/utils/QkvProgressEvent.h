#pragma once

#include <QEvent>

// Progress value posted to a QkvProgressDialog from any thread; the dialog
// applies it on the GUI thread. The value is in the units of the dialog's
// bar (0 to 100 in most callers). A plain event, so that engines without
// widgets can post it to whatever shows their progress.
class QkvProgressEvent : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 202);

    explicit QkvProgressEvent(int value);
    ~QkvProgressEvent() override;

    int value() const { return value_; }

private:
    int value_;
};
