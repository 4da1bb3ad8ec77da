#include "metadata/MetaData.h"

#include "metadata/FrameFraction.h"
#include "metadata/GrainPresetMetaData.h"
#include "utils/ScanInt.h"
#include "utils/XMLElement.h"

#include <QDateTime>

#include <charconv>
#include <mutex>

namespace {

using KindTable = std::map<std::string, MetaData::Maker>;

std::mutex& kindMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Built once; the kinds of this library are known from the start, those of
// higher libraries are added when they register.
KindTable& kinds()
{
    static KindTable table = {
        {GrainPresetMetaData::TYPE_STRING_, [] { return static_cast<MetaData*>(new GrainPresetMetaData); }},
    };
    return table;
}

std::string intText(int value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

const char* flagText(bool flag)
{
    return flag ? "1" : "0";
}

void readFlag(const XMLElement& element, const char* name, bool& flag)
{
    if (element.hasAttribute(name)) {
        const std::string text = element.getAttribute(name);
        flag = text == "1" || text == "true";
    }
}

void readInt(const XMLElement& element, const char* name, int32_t& value)
{
    if (!element.hasAttribute(name))
        return;
    int read = 0;
    if (scanInt(element.getAttribute(name).c_str(), read))
        value = read;
}

} // namespace

MetaData::MetaData()
    : creationDate_(dateText(QDateTime::currentDateTime())),
      lastModified_(creationDate_)
{
}

MetaData::MetaData(const MetaData& other) = default;

MetaData& MetaData::operator=(const MetaData& other) = default;

MetaData::~MetaData() = default;

MetaData* MetaData::copy(bool) const
{
    return nullptr;
}

MetaData* MetaData::duplicate() const
{
    MetaData* layer = copy(false);
    if (layer)
        layer->createNewId();
    return layer;
}

bool MetaData::toRelative(const IntRectangle& window, int first, int last)
{
    if (in_ != -1)
        in_ = frameToFraction(in_, first, last);
    if (out_ != -1)
        out_ = frameToFraction(out_, first, last);
    if (roi_.isDefined())
        roi_ = IntRectangle(frameToFraction(roi_.xmin, window.xmin, window.xmax),
                            frameToFraction(roi_.xmax, window.xmin, window.xmax),
                            frameToFraction(roi_.ymin, window.ymin, window.ymax),
                            frameToFraction(roi_.ymax, window.ymin, window.ymax));
    return true;
}

bool MetaData::fromRelative(const IntRectangle& window, int first, int last, const IntRectangle& clampWindow,
                            int minimumFrame, int maximumFrame, const UniqueId& newId)
{
    setId(newId);
    if (in_ != -1)
        in_ = fractionToFrame(in_, first, last, minimumFrame, maximumFrame);
    if (out_ != -1)
        out_ = fractionToFrame(out_, first, last, minimumFrame, maximumFrame);
    if (roi_.isDefined())
        roi_ = IntRectangle(fractionToFrame(roi_.xmin, window.xmin, window.xmax, clampWindow.xmin, clampWindow.xmax),
                            fractionToFrame(roi_.xmax, window.xmin, window.xmax, clampWindow.xmin, clampWindow.xmax),
                            fractionToFrame(roi_.ymin, window.ymin, window.ymax, clampWindow.ymin, clampWindow.ymax),
                            fractionToFrame(roi_.ymax, window.ymin, window.ymax, clampWindow.ymin, clampWindow.ymax));
    return true;
}

void MetaData::updateLayerIDs(const std::map<UniqueId, UniqueId>&) {}

std::string MetaData::description() const
{
    return typeName();
}

bool MetaData::usesTrackers() const
{
    return false;
}

bool MetaData::usesTrackers(int) const
{
    return usesTrackers();
}

bool MetaData::isPrunable() const
{
    return isEmpty();
}

bool MetaData::isHidden() const
{
    return hidden_;
}

void MetaData::setHidden(bool) {}

bool MetaData::hasEffect(int) const
{
    return false;
}

bool MetaData::needsProcessing(RasterClip*, int) const
{
    return enabled_ && needsProcessing_;
}

bool MetaData::hasCache() const
{
    return false;
}

bool MetaData::isRangeCached(int, int, bool, bool) const
{
    return false;
}

bool MetaData::applyToRaster(Raster*, int, unsigned, RasterClip*, const UniqueId&)
{
    return false;
}

bool MetaData::isCached(int) const
{
    return false;
}

void MetaData::warpMap(RasterClip*, int, WarpMap&) const {}

void MetaData::unWarpMap(RasterClip*, int, WarpMap&) const {}

bool MetaData::warpsRaster(int) const
{
    return false;
}

bool MetaData::isEffectLayer() const
{
    return false;
}

void MetaData::taintFrames(int, int) {}

void MetaData::deleteFrames(int first, int last)
{
    taintFrames(first, last);
}

MetaData::DataFileList MetaData::getDataFiles(int, int) const
{
    return {};
}

XMLElement* MetaData::getXML() const
{
    auto* element = new XMLElement("meta");
    element->setAttribute("type", typeString());
    element->setAttribute("id", getIdString());
    element->setAttribute("enabled", flagText(enabled_));
    element->setAttribute("invertAlpha", flagText(invertAlpha_));
    element->setAttribute("tainted", flagText(tainted_));
    element->setAttribute("needsProcessing", flagText(needsProcessing_));
    element->setAttribute("hidden", flagText(hidden_));
    element->setAttribute("in", intText(in_));
    element->setAttribute("out", intText(out_));
    if (roi_.isDefined()) {
        element->setAttribute("roiXMin", intText(roi_.xmin));
        element->setAttribute("roiYMin", intText(roi_.ymin));
        element->setAttribute("roiXMax", intText(roi_.xmax));
        element->setAttribute("roiYMax", intText(roi_.ymax));
    }
    element->setAttribute("ontop", flagText(onTop_));
    element->setAttribute("onbottom", flagText(onBottom_));
    element->addChild(new XMLElement("creationDate", creationDate_));
    element->addChild(new XMLElement("lastModified", lastModified_));
    if (!note_.empty())
        element->addChild(new XMLElement("Note", note_));
    return element;
}

bool MetaData::layerFlag() const
{
    return false;
}

bool MetaData::setXML(const XMLElement* element)
{
    note_.clear();
    enabled_ = true;
    tainted_ = hidden_ = invertAlpha_ = onTop_ = onBottom_ = false;
    in_ = out_ = -1;
    roi_ = IntRectangle();
    if (!element || element->getName() != "meta" || !element->hasAttribute("type") ||
        element->getAttribute("type") != typeString())
        return false;

    if (const XMLElement* child = element->findChild("creationDate"))
        creationDate_ = child->getValue();
    if (const XMLElement* child = element->findChild("lastModified"))
        lastModified_ = child->getValue();
    if (const XMLElement* child = element->findChild("Note"))
        note_ = child->getValue();
    if (element->hasAttribute("id")) {
        UniqueId id;
        id.setFromString(element->getAttribute("id"));
        setId(id);
    }
    readFlag(*element, "enabled", enabled_);
    readFlag(*element, "invertAlpha", invertAlpha_);
    readFlag(*element, "tainted", tainted_);
    readFlag(*element, "needsProcessing", needsProcessing_);
    readFlag(*element, "hidden", hidden_);
    readFlag(*element, "ontop", onTop_);
    readFlag(*element, "onbottom", onBottom_);
    readInt(*element, "in", in_);
    readInt(*element, "out", out_);
    // A region value that does not parse keeps its unset value.
    readInt(*element, "roiXMin", roi_.xmin);
    readInt(*element, "roiYMin", roi_.ymin);
    readInt(*element, "roiXMax", roi_.xmax);
    readInt(*element, "roiYMax", roi_.ymax);
    return true;
}

std::string MetaData::note() const
{
    return note_;
}

void MetaData::setNote(const std::string& note)
{
    note_ = note;
}

QString MetaData::label() const
{
    return QString::fromStdString(typeString());
}

bool MetaData::requiresCacheClip() const
{
    return true;
}

int MetaData::countLayerUsers(const UniqueId&) const
{
    return 0;
}

void MetaData::touch()
{
    lastModified_ = dateText(QDateTime::currentDateTime());
}

MetaData* MetaData::create(const std::string& typeWord)
{
    Maker maker;
    {
        std::lock_guard<std::mutex> lock(kindMutex());
        const auto it = kinds().find(typeWord);
        if (it == kinds().end())
            return nullptr;
        maker = it->second;
    }
    return maker ? maker() : nullptr;
}

MetaData* MetaData::createFromXML(const XMLElement* element)
{
    if (!element || element->getName() != "meta" || !element->hasAttribute("type"))
        return nullptr;
    MetaData* layer = create(element->getAttribute("type"));
    if (layer)
        layer->setXML(element);
    return layer;
}

void MetaData::registerKind(const std::string& typeWord, Maker maker)
{
    std::lock_guard<std::mutex> lock(kindMutex());
    kinds()[typeWord] = std::move(maker);
}

std::string MetaData::dateText(const QDateTime& when)
{
    // Qt 6 formats day and month names in English whatever the user's
    // locale; the dots some locales put after short names never reach files.
    QString text = when.toString(QStringLiteral("ddd MMM dd hh:mm:ss yyyy"));
    text.remove(QLatin1Char('.'));
    return text.toLatin1().toStdString();
}
