#pragma once

#include <QPushButton>

// The base of the program's push buttons. It never takes keyboard focus,
// remembers which modifier keys were held at its last press, and reports
// double clicks.
class QkvPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QkvPushButton(QWidget* parent = nullptr);
    explicit QkvPushButton(const QString& text, QWidget* parent = nullptr);
    ~QkvPushButton() override;

    // Modifier keys held at the last mouse press; never cleared.
    bool shiftDown_ = false;
    bool controlDown_ = false;
    bool altDown_ = false;

signals:
    // After the press that the double click itself produces.
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
