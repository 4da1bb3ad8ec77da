#pragma once

#include <QWidget>

class QPixmap;

// A hue and saturation disc with a value (brightness) bar under it. Hue runs
// counter-clockwise around the disc from red at the right, saturation from the
// centre (0) to the rim (1). Presses and drags in the disc or the bar are user
// picks and are reported as a red, green, blue triple.
class ColourWheel : public QWidget
{
    Q_OBJECT

public:
    explicit ColourWheel(QWidget* parent = nullptr);
    ~ColourWheel() override;

    // The current colour, each component in [0, 1].
    void getColour(float* red, float* green, float* blue) const;

    // As a user pick: these emit colourChanged.
    void setHueSaturation(float hue, float saturation);
    void setValue(float value);

    // Set the colour from elsewhere, without the signal.
    void setColour(float red, float green, float blue);
    void reset();

    float hue() const { return hue_; }
    float saturation() const { return saturation_; }
    float value() const { return value_; }

    int diameter() const { return diameter_; }
    int radius() const { return radius_; }
    int centreX() const { return centreX_; }
    int centreY() const { return centreY_; }
    int barTop() const;
    int barBottom() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void colourChanged(float red, float green, float blue);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void emitColour();
    void rebuildWheel(bool force);
    void pickValue(int x);
    void pickHueSaturation(int x, int y);

    float hue_ = 0.0f;
    float saturation_ = 0.0f;
    float value_ = 1.0f;
    int dragMode_ = 0;  // 0 none, 1 disc, 2 bar
    int diameter_ = 0;
    int radius_ = 0;
    int centreX_ = 0;
    int centreY_ = 0;
    int barHeight_ = 12;
    QPixmap* wheelPixmap_ = nullptr;
    QPixmap* backBuffer_ = nullptr;
};
