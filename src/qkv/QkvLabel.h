#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

class QEvent;

// The label of the widget set. A vertical label (orientation Qt::Vertical)
// shows its text turned a quarter turn to read from bottom to top, as the
// caption beside a control; its text is fixed when it is built. Any other
// orientation gives an ordinary text label.
class QkvLabel : public QLabel
{
    Q_OBJECT

public:
    QkvLabel(const QString& text, QWidget* parent = nullptr, int orientation = Qt::Horizontal,
             const char* name = nullptr);
    ~QkvLabel() override;

    int orientation() const { return orientation_; }
    bool isVertical() const { return orientation_ == Qt::Vertical; }

    // The text turned 90 degrees counter-clockwise, drawn in the label's
    // font and the given colour on a transparent picture.
    QPixmap renderVertical(const QString& text, const QColor& colour) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    int orientation_;
    QPixmap enabledPixmap_;
    QPixmap disabledPixmap_;
};
