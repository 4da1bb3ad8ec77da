#pragma once

#include "qkv/ColourBandStrip.h"

#include <QWidget>

#include <vector>

class QkvLabel;

// Shows, for a set of picked colours, where they lie on each of the three
// channels of a colour space and how strongly each channel value is selected
// by a soft-edged colour key around them: one labelled strip per channel.
class ColourBandWidget : public QWidget
{
public:
    // 0 RGB, 1 YUV, 2 YIQ, 3 HLS.
    ColourBandWidget(int colourSpace, QWidget* parent = nullptr);

    // An unknown space is reported and kept; labels and strips stay as they
    // were, and setColours then shows no markers and empty curves.
    void setColourSpace(int colourSpace);
    int colourSpace() const { return colourSpace_; }

    // colours are RGB triples in [0, 1]; radius and softness are the key's.
    void setColours(const std::vector<ColourTriple>& colours, float radius, float softness);

    ColourBandStrip* strip(int channel) const;
    QkvLabel* label(int channel) const;

private:
    int colourSpace_ = 0;
    QkvLabel* labels_[3] = {};
    ColourBandStrip* strips_[3] = {};
};
