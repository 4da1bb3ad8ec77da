// The "lut" element of the film grader: region curves, pivots, the four
// channels with their curves, printer lights and histogram ranges. Missing
// or malformed values fall back to the defaults of a new grader.

#include "colour/FilmGradingLUT.h"

#include "colour/GradeNumbers.h"
#include "colour/GradingXML.h"
#include "utils/XMLElement.h"

namespace {

constexpr const char* kChannelNames[FilmGradingLUT::NUM_CHANNELS_] = {"master", "low", "mid", "high"};
constexpr const char* kHistNames[FilmGradingLUT::NUM_HIST_] = {"histogramRed", "histogramGreen", "histogramBlue",
                                                              "histogramLuminance"};
// Region slots low, mid, high.
constexpr const char* kRegionNames[3] = {"low", "mid", "high"};

using GradingXML::addCurve;
using GradingXML::addText;
using GradingXML::boolText;
using GradingXML::readBool;
using GradingXML::readNumber;

// count numbers from a child, else every value takes its fallback.
void readNumbers(const XMLElement* parent, const char* name, float* values, const float* fallback, int count)
{
    const XMLElement* child = parent->findChild(name, 0);
    if (child && GradeNumbers::scan(child->getValue(), values, count) == count)
        return;
    for (int i = 0; i < count; ++i)
        values[i] = fallback[i];
}

} // namespace

XMLElement* FilmGradingLUT::getXML() const
{
    XMLElement* element = ColourLUT3D::getXML();
    for (int slot = 0; slot < 3; ++slot)
        addCurve(element, regionCurves_[slot], "region", kRegionNames[slot]);
    addText(element, "lumaPivots", GradeNumbers::format(lumaPivots_, 3));
    addText(element, "lumaRegionsEnabled", boolText(lumaRegionsEnabled_));
    for (unsigned c = 0; c < NUM_CHANNELS_; ++c) {
        auto* channel = new XMLElement("channel");
        channel->setAttribute("name", kChannelNames[c]);
        addText(channel, "genericEnabled", boolText(genericEnabled_[c]));
        addText(channel, "brightness", GradeNumbers::format(brightness_[c], 3));
        addText(channel, "contrast", GradeNumbers::format(contrast_[c]));
        addText(channel, "pivot", GradeNumbers::format(pivot_[c]));
        addText(channel, "saturation", GradeNumbers::format(saturation_[c]));
        addText(channel, "tintEnabled", boolText(tintEnabled_[c]));
        addText(channel, "curveEnabled", boolText(curveEnabled_[c]));
        const BezierCurve1D* const curves[4] = {&lumCurves_[c], &redCurves_[c], &greenCurves_[c], &blueCurves_[c]};
        GradingXML::addChannelCurves(channel, curves);
        element->addChild(channel);
    }
    auto* printer = new XMLElement("printer");
    addText(printer, "enabled", boolText(printerEnabled_));
    addText(printer, "step", GradeNumbers::format(printerStep_));
    addText(printer, "neutral", GradeNumbers::format(printerNeutral_));
    addText(printer, "lights", GradeNumbers::format(printerLights_, 3));
    element->addChild(printer);
    addText(element, "histogramEnabled", boolText(histogramEnabled_));
    for (unsigned h = 0; h < NUM_HIST_; ++h)
        GradingXML::addHistogram(element, kHistNames[h], inputMin_[h], inputMax_[h], outputMin_[h], outputMax_[h]);
    return element;
}

bool FilmGradingLUT::setXML(const XMLElement* element)
{
    if (!ColourLUT3D::setXML(element))
        return false;
    const FilmGradingLUT defaults;

    for (int slot = 0; slot < 3; ++slot)
        regionCurves_[slot] = defaultRegionCurves_[slot];
    BezierCurve1D* const regionCurves[3] = {&regionCurves_[0], &regionCurves_[1], &regionCurves_[2]};
    GradingXML::readNamedCurves(element, "region", kRegionNames, regionCurves);

    lumaRegionsEnabled_ = readBool(element, "lumaRegionsEnabled", lumaRegionsEnabled_);
    readNumbers(element, "lumaPivots", lumaPivots_, defaults.lumaPivots_, 3);

    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* channel = element->getChild(i);
        const int channelIndex = GradingXML::channelOf(channel);
        if (channelIndex < 0)
            continue;
        const unsigned c = unsigned(channelIndex);
        genericEnabled_[c] = readBool(channel, "genericEnabled", true);
        tintEnabled_[c] = readBool(channel, "tintEnabled", true);
        curveEnabled_[c] = readBool(channel, "curveEnabled", true);
        readNumbers(channel, "brightness", brightness_[c], defaults.brightness_[c], 3);
        contrast_[c] = readNumber(channel, "contrast", 0.0f);
        pivot_[c] = readNumber(channel, "pivot", 0.5f);
        saturation_[c] = readNumber(channel, "saturation", 1.0f);
        BezierCurve1D* const curves[4] = {&lumCurves_[c], &redCurves_[c], &greenCurves_[c], &blueCurves_[c]};
        GradingXML::readChannelCurves(channel, curves);
    }

    histogramEnabled_ = readBool(element, "histogramEnabled", true);

    if (const XMLElement* printer = element->findChild("printer", 0)) {
        printerEnabled_ = readBool(printer, "enabled", true);
        printerStep_ = readNumber(printer, "step", defaults.printerStep_);
        printerNeutral_ = readNumber(printer, "neutral", defaults.printerNeutral_);
        const float neutral[3] = {printerNeutral_, printerNeutral_, printerNeutral_};
        readNumbers(printer, "lights", printerLights_, neutral, 3);
    } else {
        printerEnabled_ = defaults.printerEnabled_;
        printerStep_ = defaults.printerStep_;
        printerNeutral_ = defaults.printerNeutral_;
        for (float& light : printerLights_)
            light = defaults.printerNeutral_;
    }

    for (unsigned h = 0; h < NUM_HIST_; ++h)
        GradingXML::readHistogram(element, kHistNames[h], inputMin_[h], inputMax_[h], outputMin_[h], outputMax_[h]);

    updateHistogramMaps();
    updateFlags();
    markTablesStale();
    return true;
}
