#pragma once

#include <QIcon>
#include <QTimer>
#include <QToolButton>

class QMenu;

// The program's tool button: it can pop up a menu on a right-button press,
// reports double clicks, and can play an animated icon (the time line's
// render button cycles through its frames while a batch render runs).
class QkvToolButton : public QToolButton
{
    Q_OBJECT

public:
    QkvToolButton(QWidget* parent, const char* name);
    ~QkvToolButton() override;

    // Icon 0 is the resting picture, icons 1 to num - 1 the animation loop;
    // num must be at least 3. The frame goes back to 0 (shown at once); a
    // running animation keeps running with the new set.
    void setAnimatedIconSet(int num, const QIcon* icons, int intervalMs);

    // Starts the loop (1, 2, ..., num - 1, 1, ...) or stops it and shows the
    // resting picture again.
    void setAnimated(bool on);

    // The menu to pop up on a right-button press (not owned); null for none.
    void setPopupMenu(QMenu* menu);

signals:
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private slots:
    void slotTimeout();

private:
    QIcon* icons_ = nullptr;
    int frame_ = 0;
    int numFrames_ = 0;
    int interval_ = 0;
    QTimer timer_;
    QMenu* popupMenu_ = nullptr;
};
