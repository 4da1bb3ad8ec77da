#include "prefs/GeneralPrefs.h"

#include "prefs/PrefsXML.h"
#include "utils/XMLElement.h"

#include <cmath>
#include <string>

const char* const GeneralPrefs::KEY = "general";

namespace {

const char* const kUnitNames[] = {"Millimetres", "Centimetres", "Inches", "Feet", "Metres"};

// The number of a "%d" child; absent or unreadable text leaves value alone.
void readIntChild(const XMLElement* element, const char* tag, int& value)
{
    std::string text;
    if (PrefsXML::childText(element, tag, text))
        PrefsXML::readInt(text, value);
}

void readFloatChild(const XMLElement* element, const char* tag, float& value)
{
    std::string text;
    if (PrefsXML::childText(element, tag, text))
        PrefsXML::readFloat(text, value);
}

// "true" alone is true; any other text false; an absent child leaves value.
void readWordBoolChild(const XMLElement* element, const char* tag, bool& value)
{
    std::string text;
    if (PrefsXML::childText(element, tag, text))
        value = (text == "true");
}

// "1" alone is true.
void readDigitBoolChild(const XMLElement* element, const char* tag, bool& value)
{
    std::string text;
    if (PrefsXML::childText(element, tag, text))
        value = (text == "1");
}

void readTextChild(const XMLElement* element, const char* tag, QString& value)
{
    std::string text;
    if (PrefsXML::childText(element, tag, text))
        value = QString::fromStdString(text);
}

// "%g %d": both taken only when both read.
void readLengthChild(const XMLElement* element, const char* tag, float& value, int& unit)
{
    std::string text;
    if (!PrefsXML::childText(element, tag, text))
        return;
    const char* p = text.c_str();
    float v = 0.0f;
    int u = 0;
    if (PrefsXML::scanFloat(p, v) && PrefsXML::scanInt(p, u)) {
        value = v;
        unit = u;
    }
}

std::string lengthText(float value, int unit)
{
    return PrefsXML::formatGeneral(double(value)) + " " + PrefsXML::formatInt(unit);
}

} // namespace

GeneralPrefs::GeneralPrefs(int32_t scope, const QString& appName, const QString& appVersion,
                           uint32_t editorOptions)
    : Preferences(QString::fromLatin1(KEY), QStringLiteral("General"), scope),
      appName_(appName), appVersion_(appVersion), editorOptions_(editorOptions)
{
    setDefaults();
}

GeneralPrefs::~GeneralPrefs() = default;

QString GeneralPrefs::getKey() const
{
    return QString::fromLatin1(KEY);
}

Preferences* GeneralPrefs::clone() const
{
    return new GeneralPrefs(*this);
}

bool GeneralPrefs::operator==(const Preferences& other) const
{
    if (getKey() != other.getKey())
        return false;
    const auto* o = dynamic_cast<const GeneralPrefs*>(&other);
    if (!o)
        return false;
    return undoLevel_ == o->undoLevel_ && manipulatorScale_ == o->manipulatorScale_ &&
           std::fabs(nudgeAmount_ - o->nudgeAmount_) < 0.01f && rightHanded_ == o->rightHanded_ &&
           autoVersionCheck_ == o->autoVersionCheck_ &&
           splitClipsAtMissingFrames_ == o->splitClipsAtMissingFrames_ &&
           osNativeFileBrowser_ == o->osNativeFileBrowser_ && writeCleanupFlow_ == o->writeCleanupFlow_ &&
           finalRenderInBatch_ == o->finalRenderInBatch_ && CPUs_ == o->CPUs_ &&
           processingCPUs_ == o->processingCPUs_ && browserPath_ == o->browserPath_ && units_ == o->units_ &&
           supportEmail_ == o->supportEmail_ && nodeSort_ == o->nodeSort_ &&
           std::fabs(stereoComfortDistance_ - o->stereoComfortDistance_) < 0.0001f &&
           stereoComfortDistanceUnit_ == o->stereoComfortDistanceUnit_ &&
           std::fabs(stereoComfortWidth_ - o->stereoComfortWidth_) < 0.0001f &&
           stereoComfortWidthUnit_ == o->stereoComfortWidthUnit_ && stereoLogScale_ == o->stereoLogScale_ &&
           displayCalculator_ == o->displayCalculator_ && groundPlaneColour_ == o->groundPlaneColour_ &&
           std::fabs(groundPlaneThickness_ - o->groundPlaneThickness_) < 0.0001f &&
           std::fabs(maxObjectFileSize_ - o->maxObjectFileSize_) < 0.0001f &&
           defaultObjectHand_ == o->defaultObjectHand_ && defaultObjectUp_ == o->defaultObjectUp_;
}

bool GeneralPrefs::operator!=(const Preferences& other) const
{
    if (getKey() != other.getKey())
        return true;
    const auto* o = dynamic_cast<const GeneralPrefs*>(&other);
    if (!o)
        return true;
    return undoLevel_ != o->undoLevel_ || manipulatorScale_ != o->manipulatorScale_ ||
           std::fabs(nudgeAmount_ - o->nudgeAmount_) > 0.01f || rightHanded_ != o->rightHanded_ ||
           autoVersionCheck_ != o->autoVersionCheck_ ||
           splitClipsAtMissingFrames_ != o->splitClipsAtMissingFrames_ ||
           osNativeFileBrowser_ != o->osNativeFileBrowser_ || writeCleanupFlow_ != o->writeCleanupFlow_ ||
           finalRenderInBatch_ != o->finalRenderInBatch_ || CPUs_ != o->CPUs_ ||
           processingCPUs_ != o->processingCPUs_ || browserPath_ != o->browserPath_ || units_ != o->units_ ||
           supportEmail_ != o->supportEmail_ || nodeSort_ != o->nodeSort_ ||
           std::fabs(stereoComfortDistance_ - o->stereoComfortDistance_) >= 0.0001f ||
           stereoComfortDistanceUnit_ != o->stereoComfortDistanceUnit_ ||
           std::fabs(stereoComfortWidth_ - o->stereoComfortWidth_) >= 0.0001f ||
           stereoComfortWidthUnit_ != o->stereoComfortWidthUnit_ || stereoLogScale_ != o->stereoLogScale_ ||
           displayCalculator_ != o->displayCalculator_ || groundPlaneColour_ != o->groundPlaneColour_ ||
           std::fabs(groundPlaneThickness_ - o->groundPlaneThickness_) >= 0.0001f ||
           std::fabs(maxObjectFileSize_ - o->maxObjectFileSize_) >= 0.0001f ||
           defaultObjectHand_ != o->defaultObjectHand_ || defaultObjectUp_ != o->defaultObjectUp_;
}

void GeneralPrefs::setDefaults()
{
    undoLevel_ = 2;
    manipulatorScale_ = 100;
    nudgeAmount_ = 2.5f;
    rightHanded_ = false;
    autoVersionCheck_ = true;
    splitClipsAtMissingFrames_ = false;
    osNativeFileBrowser_ = false;
    writeCleanupFlow_ = false;
    finalRenderInBatch_ = false;
    CPUs_ = 0;
    processingCPUs_ = 0;
    browserPath_.clear();
    units_ = QStringLiteral("m");
    supportEmail_.clear();
    nodeSort_ = false;
    stereoComfortDistance_ = 1.0f;
    stereoComfortDistanceUnit_ = METRES;
    stereoComfortWidth_ = 0.5f;
    stereoComfortWidthUnit_ = METRES;
    stereoLogScale_ = false;
    displayCalculator_ = false;
    groundPlaneColour_ = QColor(255, 255, 255, 200);
    groundPlaneThickness_ = 1.0f;
    maxObjectFileSize_ = 100.0f;
    defaultObjectHand_ = 0;
    defaultObjectUp_ = 0;
}

XMLElement* GeneralPrefs::getXML() const
{
    XMLElement* element = Preferences::getXML();
    const auto add = [element](const char* tag, const std::string& text) { PrefsXML::addChild(element, tag, text); };
    const auto flag = [](bool value) { return std::string(value ? "true" : "false"); };
    add("undoLevel", PrefsXML::formatInt(undoLevel_));
    add("manipulatorScale", PrefsXML::formatInt(manipulatorScale_));
    add("nudgeAmount", PrefsXML::formatFixed(double(nudgeAmount_)));
    add("rightHanded", flag(rightHanded_));
    add("autoVersionCheck", flag(autoVersionCheck_));
    add("splitClipsAtMissingFrames", flag(splitClipsAtMissingFrames_));
    add("osNativeFileBrowser", flag(osNativeFileBrowser_));
    add("writeCleanupFlow", flag(writeCleanupFlow_));
    add("finalRenderInBatch", flag(finalRenderInBatch_));
    add("CPUs", PrefsXML::formatInt(CPUs_));
    add("processingCPUs", PrefsXML::formatInt(processingCPUs_));
    add("browserPath", browserPath_.toStdString());
    add("units", units_.toStdString());
    add("supportEmail", supportEmail_.toStdString());
    add("nodeSort", flag(nodeSort_));
    add("stereoComfortDistance", lengthText(stereoComfortDistance_, stereoComfortDistanceUnit_));
    add("stereoComfortWidth", lengthText(stereoComfortWidth_, stereoComfortWidthUnit_));
    add("stereoLogScale", stereoLogScale_ ? "1" : "0");
    add("displayCalculator", displayCalculator_ ? "1" : "0");
    add("groundPlaneColour", PrefsXML::formatInt(groundPlaneColour_.red()) + " " +
                                 PrefsXML::formatInt(groundPlaneColour_.green()) + " " +
                                 PrefsXML::formatInt(groundPlaneColour_.blue()) + " " +
                                 PrefsXML::formatInt(groundPlaneColour_.alpha()));
    add("groundPlaneThickness", PrefsXML::formatGeneral(double(groundPlaneThickness_)));
    add("maxObjectFileSize", PrefsXML::formatGeneral(double(maxObjectFileSize_)));
    add("defaultObjectCoord", PrefsXML::formatInt(defaultObjectHand_) + " " + PrefsXML::formatInt(defaultObjectUp_));
    return element;
}

void GeneralPrefs::setXML(const XMLElement* element)
{
    if (!element || element->getName() != KEY)
        return;
    setDefaults();
    readIntChild(element, "undoLevel", undoLevel_);
    readIntChild(element, "manipulatorScale", manipulatorScale_);
    readFloatChild(element, "nudgeAmount", nudgeAmount_);
    readWordBoolChild(element, "rightHanded", rightHanded_);
    readWordBoolChild(element, "autoVersionCheck", autoVersionCheck_);
    readWordBoolChild(element, "splitClipsAtMissingFrames", splitClipsAtMissingFrames_);
    readWordBoolChild(element, "osNativeFileBrowser", osNativeFileBrowser_);
    readWordBoolChild(element, "writeCleanupFlow", writeCleanupFlow_);
    readWordBoolChild(element, "finalRenderInBatch", finalRenderInBatch_);
    readIntChild(element, "CPUs", CPUs_);
    readIntChild(element, "processingCPUs", processingCPUs_);
    readTextChild(element, "browserPath", browserPath_);
    readTextChild(element, "units", units_);
    readTextChild(element, "supportEmail", supportEmail_);
    readWordBoolChild(element, "nodeSort", nodeSort_);
    readLengthChild(element, "stereoComfortDistance", stereoComfortDistance_, stereoComfortDistanceUnit_);
    readLengthChild(element, "stereoComfortWidth", stereoComfortWidth_, stereoComfortWidthUnit_);
    readDigitBoolChild(element, "stereoLogScale", stereoLogScale_);
    readDigitBoolChild(element, "displayCalculator", displayCalculator_);

    std::string text;
    if (PrefsXML::childText(element, "groundPlaneColour", text)) {
        const char* p = text.c_str();
        int r = 0, g = 0, b = 0, a = 0;
        // A component outside 0..255 would make an invalid colour that is
        // then saved as opaque black; the stored colour is kept instead.
        auto component = [](int v) { return v >= 0 && v <= 255; };
        if (PrefsXML::scanInt(p, r) && PrefsXML::scanInt(p, g) && PrefsXML::scanInt(p, b) &&
            PrefsXML::scanInt(p, a) && component(r) && component(g) && component(b) && component(a))
            groundPlaneColour_ = QColor(r, g, b, a);
    }
    readFloatChild(element, "groundPlaneThickness", groundPlaneThickness_);
    readFloatChild(element, "maxObjectFileSize", maxObjectFileSize_);
    if (PrefsXML::childText(element, "defaultObjectCoord", text)) {
        const char* p = text.c_str();
        int hand = 0, up = 0;
        if (PrefsXML::scanInt(p, hand) && PrefsXML::scanInt(p, up)) {
            defaultObjectHand_ = hand;
            defaultObjectUp_ = up;
        }
    }
}

double GeneralPrefs::convertLength(double value, int fromCode, int toCode)
{
    double metres = value;
    switch (fromCode) {
    case MILLIMETRES: metres = value / 1000.0; break;
    case CENTIMETRES: metres = value / 100.0; break;
    case INCHES: metres = value * 0.0254; break;
    case FEET: metres = value * 0.3048; break;
    default: break;
    }
    switch (toCode) {
    case MILLIMETRES: return metres * 1000.0;
    case CENTIMETRES: return metres * 100.0;
    case INCHES: return metres / 0.0254;
    case FEET: return metres / 0.3048;
    default: return metres;
    }
}

QString GeneralPrefs::getLengthUnitName(int code)
{
    if (code < MILLIMETRES || code > METRES)
        code = METRES;
    return QString::fromLatin1(kUnitNames[code]);
}

float GeneralPrefs::getStereoComfortDistance(int unitCode) const
{
    return float(convertLength(double(stereoComfortDistance_), METRES, unitCode));
}

void GeneralPrefs::setStereoComfortDistance(float value, int unitCode)
{
    stereoComfortDistance_ = float(convertLength(double(value), unitCode, METRES));
}

float GeneralPrefs::getStereoComfortWidth(int unitCode) const
{
    return float(convertLength(double(stereoComfortWidth_), METRES, unitCode));
}

void GeneralPrefs::setStereoComfortWidth(float value, int unitCode)
{
    stereoComfortWidth_ = float(convertLength(double(value), unitCode, METRES));
}
