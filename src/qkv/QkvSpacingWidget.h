#pragma once

#include <QColor>
#include <QWidget>

// A narrow decorative separator between groups of controls: a band across
// the middle third with a dot on each of its edges.
class QkvSpacingWidget : public QWidget
{
public:
    explicit QkvSpacingWidget(QWidget* parent);
    ~QkvSpacingWidget() override;

    QColor bandColour_{55, 55, 55};
    QColor dotColour_{65, 65, 65};

protected:
    void paintEvent(QPaintEvent* event) override;
};
