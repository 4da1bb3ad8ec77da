#pragma once

#include "qkv/QkvPushButton.h"

#include <QIcon>
#include <QPalette>

// The two-step delete button. The first click arms it and shows a question
// ("Yes?" unless the owner gives another text); the next click on it
// confirms, while a click anywhere else or the Escape key cancels. Only a
// confirmed deletion emits clicked (or shiftClicked when Shift was held at
// the arming click). While armed, the application-wide event filter
// (KvAppEventFilter) sees every event first and posts the outcome back.
class QkvDeleteButton : public QkvPushButton
{
    Q_OBJECT
public:
    explicit QkvDeleteButton(QWidget* parent = nullptr, const QString& confirmText = QString());
    QkvDeleteButton(const QString& text, QWidget* parent, const QString& confirmText = QString());
    ~QkvDeleteButton() override;

    bool isArmed() const { return armed_; }
    QString confirmText() const { return confirmText_; }

signals:
    void shiftClicked();
    void cancelled();

protected:
    void customEvent(QEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void arm(bool shift);
    void endArmed(bool confirmed);
    // Registers this button (or, with null, nobody) as the armed one.
    static void registerArmed(QObject* button);

    bool armed_ = false;
    bool shiftAtArm_ = false;
    QString confirmText_;
    QString savedText_;
    QPalette savedPalette_;
    QIcon savedIcon_;
    bool hadIcon_ = false;
    bool clickedConnected_ = false;
};

// The standard delete look: text "Del", at most 35 pixels wide, dark red text.
void styleDeleteButton(QPushButton* button);
