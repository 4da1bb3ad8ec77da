#pragma once

#include "colour/GradeNumbers.h"
#include "colour/GradingCurves.h"
#include "geometry/BezierCurve1D.h"
#include "utils/XMLElement.h"

#include <string>

// Pieces of the "lut" elements of the two graders (the colour corrector and
// the film grader): switches written "true"/"false", one number a child, and
// curves picked out by an attribute. A missing or malformed value takes the
// fallback the caller gives.
namespace GradingXML {

inline const char* boolText(bool value)
{
    return value ? "true" : "false";
}

inline void addText(XMLElement* parent, const char* name, const std::string& text)
{
    parent->addChild(new XMLElement(name, text));
}

// True exactly for "true"; the fallback when the child is missing.
inline bool readBool(const XMLElement* parent, const char* name, bool fallback)
{
    const XMLElement* child = parent->findChild(name, 0);
    return child ? child->getValue() == "true" : fallback;
}

// The child's number, or the fallback when it is missing or does not read.
inline float readNumber(const XMLElement* parent, const char* name, float fallback)
{
    float value = fallback;
    if (const XMLElement* child = parent->findChild(name, 0))
        if (!GradeNumbers::scanOne(child->getValue(), value))
            value = fallback;
    return value;
}

// The curve's element, with the attribute naming it, as a child of parent;
// nothing when the curve writes none.
inline void addCurve(XMLElement* parent, const BezierCurve1D& curve, const char* attribute, const char* value)
{
    if (XMLElement* element = curve.getXML()) {
        element->setAttribute(attribute, value);
        parent->addChild(element);
    }
}

// A histogram's input and output ranges as an element of its own.
inline void addHistogram(XMLElement* parent, const char* name, float inputMin, float inputMax, float outputMin,
                         float outputMax)
{
    auto* hist = new XMLElement(name);
    addText(hist, "inputMin", GradeNumbers::format(inputMin));
    addText(hist, "inputMax", GradeNumbers::format(inputMax));
    addText(hist, "outputMin", GradeNumbers::format(outputMin));
    addText(hist, "outputMax", GradeNumbers::format(outputMax));
    parent->addChild(hist);
}

// The ranges of the named histogram element; 0..1 in and out for whatever
// is missing.
inline void readHistogram(const XMLElement* parent, const char* name, float& inputMin, float& inputMax,
                          float& outputMin, float& outputMax)
{
    inputMin = outputMin = 0.0f;
    inputMax = outputMax = 1.0f;
    if (const XMLElement* hist = parent->findChild(name, 0)) {
        inputMin = readNumber(hist, "inputMin", 0.0f);
        inputMax = readNumber(hist, "inputMax", 1.0f);
        outputMin = readNumber(hist, "outputMin", 0.0f);
        outputMax = readNumber(hist, "outputMax", 1.0f);
    }
}

// For every child whose attribute names one of the curves, the curve it
// holds; a child that does not read as a curve leaves its curve as it was.
template <int N>
void readNamedCurves(const XMLElement* parent, const char* attribute, const char* const (&names)[N],
                     BezierCurve1D* const (&curves)[N])
{
    for (int i = 0; i < parent->getNumChildren(); ++i) {
        const XMLElement* child = parent->getChild(i);
        if (!child->hasAttribute(attribute))
            continue;
        const std::string value = child->getAttribute(attribute);
        for (int k = 0; k < N; ++k) {
            if (value != names[k])
                continue;
            BezierCurve1D curve;
            if (curve.setXML(*child))
                *curves[k] = curve;
        }
    }
}

// The curves of a tonal channel element, in this order, under their "name"
// attributes.
inline constexpr const char* kChannelCurveNames[4] = {"luminance", "red", "green", "blue"};

// The tonal channel a "channel" element names: 1 "low", 2 "mid", 3 "high",
// 0 (master) for any other name; -1 for any other child.
inline int channelOf(const XMLElement* child)
{
    if (child->getName() != "channel" || !child->hasAttribute("name"))
        return -1;
    const std::string name = child->getAttribute("name");
    return name == "low" ? 1 : name == "mid" ? 2 : name == "high" ? 3 : 0;
}

// The four curves of a channel as children of its element.
inline void addChannelCurves(XMLElement* channel, const BezierCurve1D* const (&curves)[4])
{
    for (int k = 0; k < 4; ++k)
        addCurve(channel, *curves[k], "name", kChannelCurveNames[k]);
}

// The four curves of a channel element; the identity for each one missing
// or unreadable.
inline void readChannelCurves(const XMLElement* channel, BezierCurve1D* const (&curves)[4])
{
    const BezierCurve1D identity = GradingCurves::identityCurve();
    for (BezierCurve1D* curve : curves)
        *curve = identity;
    readNamedCurves(channel, "name", kChannelCurveNames, curves);
}

} // namespace GradingXML
