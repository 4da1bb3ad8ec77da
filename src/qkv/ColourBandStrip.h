#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <vector>

class ColourBandWidget;

// Three channel values of one colour in a colour space: red, green, blue;
// Y, U, V; Y, I, Q; or hue / 360, lightness, saturation.
using ColourTriple = std::array<float, 3>;

// One channel of a ColourBandWidget: the channel's range as a gradient, the
// picked colours as marker lines and the key's selection strength over the
// range as a curve with the area under it lightened.
class ColourBandStrip : public QWidget
{
public:
    static constexpr int curveSize = 256;
    using Curve = std::array<float, curveSize>;

    explicit ColourBandStrip(ColourBandWidget* parent);

    // colourSpace as ColourBandWidget (0 RGB, 1 YUV, 2 YIQ, 3 HLS), channel 0..2.
    void setColourSpace(int colourSpace, int channel);
    int colourSpace() const { return colourSpace_; }
    int channel() const { return channel_; }

    // Takes this strip's channel of every triple, in order.
    void setMarkers(const std::vector<ColourTriple>& colours);
    const std::vector<float>& markers() const { return markers_; }

    // Selection strength for channel values 0/255 .. 255/255, each in [0, 1].
    void setCurve(const Curve& curve);
    const Curve& curve() const { return curve_; }

    // Gradient colour at position x in [0, 1] along the strip; washed out
    // when the strip is disabled.
    QColor colourAt(float position) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int curveTop(int column, int width, int height) const;

    int colourSpace_ = 0;
    int channel_ = 0;
    std::vector<float> markers_;
    Curve curve_{};
};
