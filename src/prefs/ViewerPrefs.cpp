#include "prefs/ViewerPrefs.h"

#include "prefs/PrefsNumbers.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <string>

bool (*ViewerPrefs::videoSyncQuery_)() = nullptr;

namespace {

struct MarkerColourEntry
{
    const char* tag;
    QColor ViewerPrefs::*member;
};

const MarkerColourEntry kMarkerColours[] = {
    {"markerColour", &ViewerPrefs::markerColour_},
    {"markerColourSelected", &ViewerPrefs::markerColourSelected_},
    {"markerColourUnsolved", &ViewerPrefs::markerColourUnsolved_},
    {"markerColourBad", &ViewerPrefs::markerColourBad_},
    {"markerColourOkay", &ViewerPrefs::markerColourOkay_},
    {"markerColourGood", &ViewerPrefs::markerColourGood_},
    {"markerColourErrorLine", &ViewerPrefs::markerColourErrorLine_},
    {"markerColourMissing", &ViewerPrefs::markerColourMissing_},
};

bool isComponent(int32_t value)
{
    return value >= 0 && value <= 255;
}

void addChild(XMLElement* parent, const char* tag, const std::string& value)
{
    parent->addChild(new XMLElement(tag, value));
}

std::string colourText(const QColor& colour)
{
    return PrefsNumbers::formatInt(colour.red()) + " " + PrefsNumbers::formatInt(colour.green()) + " " +
           PrefsNumbers::formatInt(colour.blue());
}

bool equalsIgnoringCase(const std::string& text, const char* word)
{
    return QString::fromStdString(text).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

} // namespace

ViewerPrefs::ViewerPrefs(int32_t scope, int32_t editorOptions)
    : Preferences(QString::fromLatin1(KEY), QStringLiteral("Cinema"), scope), editorOptions_(editorOptions)
{
    ViewerPrefs::setDefaults();
}

ViewerPrefs::ViewerPrefs(const ViewerPrefs& other) = default;

ViewerPrefs& ViewerPrefs::operator=(const ViewerPrefs& other)
{
    if (this == &other)
        return *this;
    Preferences::operator=(other);
    xTileSize_ = other.xTileSize_;
    yTileSize_ = other.yTileSize_;
    scrollDuringPlay_ = other.scrollDuringPlay_;
    backgroundColour_ = other.backgroundColour_;
    overlayTransparency_ = other.overlayTransparency_;
    selectionTransparency_ = other.selectionTransparency_;
    roiTransparency_ = other.roiTransparency_;
    editorOptions_ = other.editorOptions_;
    dragMode_ = other.dragMode_;
    useGLVideoSync_ = other.useGLVideoSync_;
    markerType_ = other.markerType_;
    for (const MarkerColourEntry& entry : kMarkerColours)
        this->*entry.member = other.*entry.member;
    return *this;
}

QString ViewerPrefs::getKey() const
{
    return QString::fromLatin1(KEY);
}

ViewerPrefs::~ViewerPrefs() = default;

Preferences* ViewerPrefs::clone() const
{
    return new ViewerPrefs(*this);
}

bool ViewerPrefs::operator==(const Preferences& other) const
{
    if (other.getKey() != getKey())
        return false;
    const auto* o = dynamic_cast<const ViewerPrefs*>(&other);
    if (!o)
        return false;
    if (xTileSize_ != o->xTileSize_ || yTileSize_ != o->yTileSize_ || scrollDuringPlay_ != o->scrollDuringPlay_ ||
        backgroundColour_ != o->backgroundColour_ || overlayTransparency_ != o->overlayTransparency_ ||
        selectionTransparency_ != o->selectionTransparency_ || roiTransparency_ != o->roiTransparency_ ||
        dragMode_ != o->dragMode_ || markerType_ != o->markerType_ || useGLVideoSync_ != o->useGLVideoSync_)
        return false;
    for (const MarkerColourEntry& entry : kMarkerColours) {
        if (this->*entry.member != o->*entry.member)
            return false;
    }
    return true;
}

bool ViewerPrefs::operator!=(const Preferences& other) const
{
    return !(*this == other);
}

void ViewerPrefs::setDefaults()
{
    xTileSize_ = 11;
    yTileSize_ = 8;
    scrollDuringPlay_ = true;
    backgroundColour_ = QColor(0, 0, 0);
    overlayTransparency_ = 0.5f;
    selectionTransparency_ = 0.5f;
    roiTransparency_ = 1.0f;
    dragMode_ = DRAG_FULL;
    useGLVideoSync_ = false;
    markerType_ = MARKER_DOT;
    markerColour_ = QColor(255, 255, 0);
    markerColourSelected_ = QColor(0, 255, 255);
    markerColourUnsolved_ = QColor(255, 0, 255);
    markerColourBad_ = QColor(255, 0, 0);
    markerColourOkay_ = QColor(255, 200, 0);
    markerColourGood_ = QColor(0, 255, 0);
    markerColourErrorLine_ = QColor(255, 0, 0);
    markerColourMissing_ = QColor(255, 255, 255);
}

XMLElement* ViewerPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    addChild(element, "xTileSize", PrefsNumbers::formatInt(xTileSize_));
    addChild(element, "yTileSize", PrefsNumbers::formatInt(yTileSize_));
    addChild(element, "scrollDuringPlay", scrollDuringPlay_ ? "true" : "false");

    auto* background = new XMLElement("backgroundColour");
    addChild(background, "red", PrefsNumbers::formatInt(backgroundColour_.red()));
    addChild(background, "green", PrefsNumbers::formatInt(backgroundColour_.green()));
    addChild(background, "blue", PrefsNumbers::formatInt(backgroundColour_.blue()));
    element->addChild(background);

    addChild(element, "overlayTransparency", PrefsNumbers::formatFloat(overlayTransparency_));
    addChild(element, "selectionTransparency", PrefsNumbers::formatFloat(selectionTransparency_));
    addChild(element, "roiTransparency", PrefsNumbers::formatFloat(roiTransparency_));
    addChild(element, "dragMode",
             dragMode_ == DRAG_FRAME_NUMBER ? "frameNumber" : dragMode_ == DRAG_BASE_CLIP ? "baseClip" : "full");
    if (useGLVideoSync_)
        addChild(element, "useGLVideoSync", "true");
    addChild(element, "markerType", PrefsNumbers::formatInt(markerType_));
    for (const MarkerColourEntry& entry : kMarkerColours)
        addChild(element, entry.tag, colourText(this->*entry.member));
    return element;
}

void ViewerPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != KEY)
        return;

    if (const XMLElement* child = element->findChild("xTileSize"))
        PrefsNumbers::readUnsigned(child->getValue(), xTileSize_);
    if (const XMLElement* child = element->findChild("yTileSize"))
        PrefsNumbers::readUnsigned(child->getValue(), yTileSize_);
    if (const XMLElement* child = element->findChild("scrollDuringPlay"))
        scrollDuringPlay_ = child->getValue() == "true";

    if (const XMLElement* background = element->findChild("backgroundColour")) {
        // Absent components count as 0; a component that is present but not
        // a number from 0 to 255 keeps the whole colour as it was.
        int32_t rgb[3] = {0, 0, 0};
        const char* const names[3] = {"red", "green", "blue"};
        bool valid = true;
        for (int i = 0; i < 3 && valid; ++i) {
            if (const XMLElement* component = background->findChild(names[i]))
                valid = PrefsNumbers::readIntAnyBase(component->getValue(), rgb[i]) && isComponent(rgb[i]);
        }
        if (valid)
            backgroundColour_ = QColor(rgb[0], rgb[1], rgb[2]);
    }

    if (const XMLElement* child = element->findChild("overlayTransparency"))
        PrefsNumbers::readFloat(child->getValue(), overlayTransparency_);
    if (const XMLElement* child = element->findChild("selectionTransparency"))
        PrefsNumbers::readFloat(child->getValue(), selectionTransparency_);
    if (const XMLElement* child = element->findChild("roiTransparency"))
        PrefsNumbers::readFloat(child->getValue(), roiTransparency_);

    dragMode_ = DRAG_FULL;
    if (const XMLElement* child = element->findChild("dragMode")) {
        if (child->getValue() == "frameNumber")
            dragMode_ = DRAG_FRAME_NUMBER;
        else if (child->getValue() == "baseClip")
            dragMode_ = DRAG_BASE_CLIP;
    }

    // Kept as stored whether or not this display can sync;
    // getEffectiveGLVideoSync decides what playback does.
    useGLVideoSync_ = false;
    if (const XMLElement* child = element->findChild("useGLVideoSync"))
        useGLVideoSync_ = equalsIgnoringCase(child->getValue(), "true");

    if (const XMLElement* child = element->findChild("markerType"))
        PrefsNumbers::readInt(child->getValue(), markerType_);

    for (const MarkerColourEntry& entry : kMarkerColours) {
        const XMLElement* child = element->findChild(entry.tag);
        int32_t rgb[3];
        if (child && PrefsNumbers::readInts(child->getValue(), rgb, 3) && isComponent(rgb[0]) &&
            isComponent(rgb[1]) && isComponent(rgb[2]))
            this->*entry.member = QColor(rgb[0], rgb[1], rgb[2]);
    }
}

void ViewerPrefs::setVideoSyncQuery(bool (*query)())
{
    videoSyncQuery_ = query;
}

bool ViewerPrefs::isVideoSyncSupported()
{
    return videoSyncQuery_ && videoSyncQuery_();
}

int32_t ViewerPrefs::getUsableXTileSize() const
{
    return std::clamp(xTileSize_, MIN_TILE_EXPONENT, MAX_TILE_EXPONENT);
}

int32_t ViewerPrefs::getUsableYTileSize() const
{
    return std::clamp(yTileSize_, MIN_TILE_EXPONENT, MAX_TILE_EXPONENT);
}

float ViewerPrefs::usableTransparency(float value)
{
    if (std::isnan(value))
        return 1.0f;
    return std::clamp(value, 0.0f, 1.0f);
}
