#pragma once

#include <QToolButton>

class QPixmap;

// A tool button that shows a fixed picture (with an optional second one for
// the hovered state) and sizes itself to it. It remembers the modifier keys
// held at its last press, so its owner can vary what a click does.
class QkvPixmapButton : public QToolButton
{
    Q_OBJECT

public:
    QkvPixmapButton(QWidget* parent, const QPixmap& normal, const QPixmap& active, const char* name);
    ~QkvPixmapButton() override;

    // The picture's size at the button's size class (32 when the icon size
    // is higher than 22, else 22), never scaled up, at least 16 each way.
    QSize sizeHint() const override;

    // Modifier keys held at the last press; read by the owner, typically in
    // its handler of clicked(). Not cleared on release.
    bool shiftDown_ = false;
    bool controlDown_ = false;
    bool altDown_ = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
