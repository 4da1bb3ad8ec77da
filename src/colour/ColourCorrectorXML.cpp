// The "lut" element of the colour corrector: range curves, the four channels
// with their curves, the component swap and the histogram ranges. Missing or
// malformed values fall back to the defaults of a new corrector.

#include "colour/ColourCorrector.h"

#include "colour/GradeNumbers.h"
#include "colour/GradingXML.h"
#include "utils/XMLElement.h"

namespace {

constexpr const char* kChannelNames[ColourCorrector::NUM_CHANNELS_] = {"master", "low", "mid", "high"};
constexpr const char* kHistNames[ColourCorrector::NUM_HIST_] = {"histogramRed", "histogramGreen", "histogramBlue",
                                                               "histogramLuminance"};
constexpr const char* kMatrixNames[9] = {"mat00", "mat01", "mat02", "mat10", "mat11",
                                         "mat12", "mat20", "mat21", "mat22"};
// Range curves in element order and the index setRangeCurve knows them by.
constexpr const char* kRangeNames[3] = {"low", "mid", "high"};
constexpr int kRangeIndex[3] = {ColourCorrector::RANGE_LOW, ColourCorrector::RANGE_MID, ColourCorrector::RANGE_HIGH};

using GradingXML::addCurve;
using GradingXML::addText;
using GradingXML::boolText;
using GradingXML::readBool;
using GradingXML::readNumber;

void addNumber(XMLElement* parent, const char* name, float value)
{
    addText(parent, name, GradeNumbers::format(value));
}

std::string maskText(int mask)
{
    std::string text;
    if (mask & ColourCorrector::SOURCE_RED)
        text += "red ";
    if (mask & ColourCorrector::SOURCE_GREEN)
        text += "green ";
    if (mask & ColourCorrector::SOURCE_BLUE)
        text += "blue ";
    if (mask & ColourCorrector::SOURCE_ONE)
        text += "one";
    return text;
}

// The words anywhere in the text ("none" holds "one"); the fallback when the
// child is missing.
int readMask(const XMLElement* parent, const char* name, int fallback)
{
    const XMLElement* child = parent->findChild(name, 0);
    if (!child)
        return fallback;
    const std::string& text = child->getValue();
    int mask = 0;
    if (text.find("red") != std::string::npos)
        mask |= ColourCorrector::SOURCE_RED;
    if (text.find("green") != std::string::npos)
        mask |= ColourCorrector::SOURCE_GREEN;
    if (text.find("blue") != std::string::npos)
        mask |= ColourCorrector::SOURCE_BLUE;
    if (text.find("one") != std::string::npos)
        mask |= ColourCorrector::SOURCE_ONE;
    return mask;
}

} // namespace

XMLElement* ColourCorrector::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    for (int i = 0; i < 3; ++i)
        addCurve(element, getRangeCurve(kRangeIndex[i]), "region", kRangeNames[i]);
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        auto* channel = new XMLElement("channel");
        channel->setAttribute("name", kChannelNames[c]);
        addText(channel, "genericEnabled", boolText(genericEnabled_[c]));
        addNumber(channel, "temperature", temperature_[c]);
        addNumber(channel, "magentaGreen", magentaGreen_[c]);
        addNumber(channel, "brightness", brightness_[c]);
        addNumber(channel, "contrast", contrast_[c]);
        addNumber(channel, "saturation", saturation_[c]);
        addNumber(channel, "gamma", gamma_[c]);
        addText(channel, "matrixEnabled", boolText(matrixEnabled_[c]));
        for (int i = 0; i < 9; ++i)
            addNumber(channel, kMatrixNames[i], matrix_[c][i]);
        addText(channel, "tintEnabled", boolText(tintEnabled_[c]));
        addNumber(channel, "rotateHue", rotateHue_[c]);
        addNumber(channel, "tintHue", tintHue_[c]);
        addNumber(channel, "tintLevel", tintLevel_[c]);
        addText(channel, "curveEnabled", boolText(curveEnabled_[c]));
        const BezierCurve1D* const curves[4] = {&lumCurve_[c], &redCurve_[c], &greenCurve_[c], &blueCurve_[c]};
        GradingXML::addChannelCurves(channel, curves);
        element->addChild(channel);
    }
    addText(element, "swapComponentEnabled", boolText(swapComponentEnabled_));
    addText(element, "swapRed", maskText(swapRed_));
    addText(element, "swapGreen", maskText(swapGreen_));
    addText(element, "swapBlue", maskText(swapBlue_));
    addText(element, "histogramEnabled", boolText(histogramEnabled_));
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        GradingXML::addHistogram(element, kHistNames[h], histInputMin_[h], histInputMax_[h], histOutputMin_[h],
                                 histOutputMax_[h]);
    return element;
}

bool ColourCorrector::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    const ColourCorrector defaults;

    lowCurve_ = defaults.lowCurve_;
    midCurve_ = defaults.midCurve_;
    highCurve_ = defaults.highCurve_;
    BezierCurve1D* const rangeCurves[3] = {&lowCurve_, &midCurve_, &highCurve_};
    GradingXML::readNamedCurves(element, "region", kRangeNames, rangeCurves);

    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* channel = element->getChild(i);
        const int channelIndex = GradingXML::channelOf(channel);
        if (channelIndex < 0)
            continue;
        const unsigned c = unsigned(channelIndex);
        genericEnabled_[c] = readBool(channel, "genericEnabled", defaults.genericEnabled_[c]);
        temperature_[c] = readNumber(channel, "temperature", defaults.temperature_[c]);
        magentaGreen_[c] = readNumber(channel, "magentaGreen", defaults.magentaGreen_[c]);
        brightness_[c] = readNumber(channel, "brightness", defaults.brightness_[c]);
        contrast_[c] = readNumber(channel, "contrast", defaults.contrast_[c]);
        saturation_[c] = readNumber(channel, "saturation", defaults.saturation_[c]);
        gamma_[c] = readNumber(channel, "gamma", defaults.gamma_[c]);
        matrixEnabled_[c] = readBool(channel, "matrixEnabled", defaults.matrixEnabled_[c]);
        for (int k = 0; k < 9; ++k)
            matrix_[c][k] = readNumber(channel, kMatrixNames[k], defaults.matrix_[c][k]);
        tintEnabled_[c] = readBool(channel, "tintEnabled", defaults.tintEnabled_[c]);
        rotateHue_[c] = readNumber(channel, "rotateHue", defaults.rotateHue_[c]);
        tintHue_[c] = readNumber(channel, "tintHue", defaults.tintHue_[c]);
        tintLevel_[c] = readNumber(channel, "tintLevel", defaults.tintLevel_[c]);
        curveEnabled_[c] = readBool(channel, "curveEnabled", defaults.curveEnabled_[c]);
        BezierCurve1D* const curves[4] = {&lumCurve_[c], &redCurve_[c], &greenCurve_[c], &blueCurve_[c]};
        GradingXML::readChannelCurves(channel, curves);
    }

    swapComponentEnabled_ = readBool(element, "swapComponentEnabled", defaults.swapComponentEnabled_);
    swapRed_ = readMask(element, "swapRed", defaults.swapRed_);
    swapGreen_ = readMask(element, "swapGreen", defaults.swapGreen_);
    swapBlue_ = readMask(element, "swapBlue", defaults.swapBlue_);
    updateSwapMatrix();

    histogramEnabled_ = readBool(element, "histogramEnabled", defaults.histogramEnabled_);
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        GradingXML::readHistogram(element, kHistNames[h], histInputMin_[h], histInputMax_[h], histOutputMin_[h],
                                  histOutputMax_[h]);
    updateHistogramMaps();
    updateFlags();
    markTablesStale();
    return true;
}
