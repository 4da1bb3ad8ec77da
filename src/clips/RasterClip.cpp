#include "clips/RasterClip.h"

#include "clips/ClipFactory.h"
#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/ClipReadManager.h"
#include "clips/EffectTree.h"
#include "clips/LayerFrameRange.h"
#include "clips/RasterCache.h"
#include "colour/ColourLUT.h"
#include "colour/ColourLUTManager.h"
#include "metadata/MetaData.h"
#include "metadata/RegionOfInterest.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"
#include "utils/PixelAspect.h"
#include "utils/ScanInt.h"
#include "utils/XMLElement.h"
#include "utils/NumberText.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

std::atomic<RasterClip::DefaultPixelAspectSource> pixelAspectSource{nullptr};
std::atomic<RasterClip::UserAttributeDefaultsSource> userAttributeSource{nullptr};
std::atomic<RasterClip::FileNameConverter> relativeConverter{nullptr};
std::atomic<RasterClip::FileNameConverter> absoluteConverter{nullptr};

// A template larger than this is no footage: a damaged "defaultRaster"
// would otherwise make every scaled read, slug and transition allocate a
// frame of it.
constexpr int64_t kMaxTemplatePixels = int64_t(1) << 28;

const std::string& rasterClipWord()
{
    static const std::string word = "RasterClip";
    return word;
}

// The type word a clip-data layer is looked up by when it carries the
// clip's own region of interest.
const char* const clipInfoWord = "ClipInfo";

Raster* descriptionOf(const Raster* raster)
{
    return raster ? raster->clone(false) : nullptr;
}

// Colours, ratios and aspects end up in pixel and size conversions, where
// infinities and NaN are undefined: they count as no number.
bool scanFiniteDouble(const std::string& text, double& value)
{
    double parsed = 0.0;
    if (!scanDouble(text, parsed) || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool scanFloat(const std::string& text, float& value)
{
    double parsed = 0.0;
    if (!scanDouble(text, parsed) || !std::isfinite(float(parsed)))
        return false;
    value = float(parsed);
    return true;
}

XMLElement* textChild(const char* name, const std::string& text)
{
    return new XMLElement(name, text);
}

const XMLElement* childOf(const XMLElement& element, const char* name)
{
    return element.findChild(name, 0);
}

void readDouble(const XMLElement& element, const char* name, double& member)
{
    if (const XMLElement* c = childOf(element, name))
        scanFiniteDouble(c->getValue(), member);
}

void readFloat(const XMLElement& element, const char* name, float& member)
{
    if (const XMLElement* c = childOf(element, name))
        scanFloat(c->getValue(), member);
}

void readInt(const XMLElement& element, const char* name, int32_t& member)
{
    if (const XMLElement* c = childOf(element, name)) {
        int value = 0;
        if (scanInt(c->getValue().c_str(), value))
            member = value;
    }
}

std::string childText(const XMLElement& element, const char* name)
{
    const XMLElement* c = childOf(element, name);
    return c ? c->getValue() : std::string();
}

// The text written for a stored file name.
std::string writtenFileName(const std::string& path)
{
    const RasterClip::FileNameConverter convert = relativeConverter.load();
    return convert ? convert(path) : path;
}

// A stored name that begins with "./" (or ".\") is relative to the project.
std::string readFileName(const std::string& text)
{
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.rfind("./", 0) != 0)
        return text;
    const RasterClip::FileNameConverter convert = absoluteConverter.load();
    return convert ? convert(slashed) : slashed;
}

// The frame-rate and aspect lists print six significant digits.
void addValues(XMLElement* list, const std::vector<float>& values)
{
    for (float v : values)
        list->addChild(textChild("value", formatG(double(v))));
}

void addValues(XMLElement* list, const std::vector<int32_t>& values)
{
    for (int32_t v : values)
        list->addChild(textChild("value", std::to_string(v)));
}

// A preset as its element was written; fields that do not parse keep the
// default preset's value.
Camera::Preset presetFromXML(const XMLElement& element)
{
    Camera::Preset preset;
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* c = element.getChild(i);
        const std::string& value = c->getValue();
        if (c->getName() == "name") {
            preset.name = value;
        } else if (c->getName() == "pixelAspect") {
            scanFiniteDouble(value, preset.pixelAspect);
        } else if (c->getName() == "filmBackHeight") {
            scanFiniteDouble(value, preset.filmBackHeight);
        } else if (c->getName() == "frameAspect") {
            const size_t slash = value.find('/');
            double numerator = 0.0;
            double denominator = 0.0;
            if (slash != std::string::npos && scanFiniteDouble(value.substr(0, slash), numerator) &&
                scanFiniteDouble(value.substr(slash + 1), denominator) && numerator > 0.0 && denominator > 0.0) {
                preset.frameAspect = numerator / denominator;
                preset.frameAspectNumerator = numerator;
                preset.frameAspectDenominator = denominator;
            } else if (slash == std::string::npos) {
                scanFiniteDouble(value, preset.frameAspect);
            }
        }
    }
    return preset;
}

void registerPixelAspect(float aspect)
{
    PixelAspect& list = PixelAspect::instance();
    if (!list.hasRatio(aspect)) {
        PixelAspect::Info info;
        info.name = QStringLiteral("Custom (%1)").arg(QString::number(double(aspect), 'g', 6)).toStdString();
        info.ratio = aspect;
        list.addPixelAspect(info);
    }
}

void warn(const std::string& text)
{
    std::fputs(("Warning: " + text + "\n").c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

void RasterClip::setDefaultPixelAspectSource(DefaultPixelAspectSource source)
{
    pixelAspectSource.store(source);
}

void RasterClip::setUserAttributeDefaultsSource(UserAttributeDefaultsSource source)
{
    userAttributeSource.store(source);
}

std::string RasterClip::fileNameForXML(const std::string& path, bool writing)
{
    return writing ? writtenFileName(path) : readFileName(path);
}

void RasterClip::setFileNameConverters(FileNameConverter makeRelative, FileNameConverter makeAbsolute)
{
    relativeConverter.store(makeRelative);
    absoluteConverter.store(makeAbsolute);
}

float RasterClip::defaultPixelAspect()
{
    const DefaultPixelAspectSource source = pixelAspectSource.load();
    return source ? source() : 1.0f;
}

RasterClip::RasterClip(const Raster* rasterTemplate, const std::string& name, int attributes)
    : Clip(name),
      rasterTemplate_(descriptionOf(rasterTemplate)),
      attributes_(attributes),
      currentLayerId_(getId()),
      instanceId_(UniqueId::createRandom())
{
    ClipFactory::installMetaDataHook();
}

RasterClip::RasterClip(const RasterClip& other)
    : Clip(other),
      TrackClip(other)
{
    copyMembers(other);
}

RasterClip& RasterClip::operator=(const RasterClip& other)
{
    if (this == &other)
        return *this;
    deleteOwned();
    Clip::operator=(other);
    copyMembers(other);
    return *this;
}

RasterClip::~RasterClip()
{
    deleteOwned();
}

void RasterClip::deleteOwned()
{
    delete rasterTemplate_;
    rasterTemplate_ = nullptr;
    delete lut_;
    lut_ = nullptr;
    while (!clipData_.empty()) {
        delete clipData_.back();
        clipData_.pop_back();
    }
    delete effectTree_;
    effectTree_ = nullptr;
}

void RasterClip::copyMembers(const RasterClip& other)
{
    attributes_ = other.attributes_;
    rasterTemplate_ = descriptionOf(other.rasterTemplate_);
    lut_ = other.lut_ ? other.lut_->clone() : nullptr;
    for (const MetaData* layer : other.clipData_) {
        if (MetaData* copy = layer->copy(false))
            clipData_.push_back(copy);
        else
            ApplicationLog::log("Clip " + getIdString() + ": layer \"" + layer->typeString() +
                                "\" cannot be copied and is left out of the copy");
    }
    effectTree_ = other.effectTree_ ? other.effectTree_->clone() : nullptr;
    currentLayerId_ = other.currentLayerId_ == other.getId() ? getId() : other.currentLayerId_;
    clearRed_ = other.clearRed_;
    clearGreen_ = other.clearGreen_;
    clearBlue_ = other.clearBlue_;
    masterLabel_ = other.masterLabel_;
    xRatio_ = other.xRatio_;
    yRatio_ = other.yRatio_;
    sourceMaterial_ = other.sourceMaterial_;
    sourceAttributes_ = other.sourceAttributes_;
    instanceId_ = UniqueId::createRandom();
    importExportInfo_ = other.importExportInfo_;
    mediaAdminHistory_ = other.mediaAdminHistory_;
    preProcInfo_ = other.preProcInfo_;
    cutFrom_ = other.cutFrom_;
    automations_ = other.automations_;
    userAttributes_ = other.userAttributes_;
    undeleteInfo_ = other.undeleteInfo_;
    sourceClip_ = other.sourceClip_;
}

void RasterClip::createNewId()
{
    const UniqueId old = getId();
    Clip::createNewId();
    if (currentLayerId_ == old)
        currentLayerId_ = getId();
}

void RasterClip::setId(const UniqueId& id)
{
    const UniqueId old = getId();
    Clip::setId(id);
    if (currentLayerId_ == old)
        currentLayerId_ = getId();
}

void RasterClip::setIdFromString(const std::string& text)
{
    const UniqueId old = getId();
    Clip::setIdFromString(text);
    if (currentLayerId_ == old)
        currentLayerId_ = getId();
}

RasterClip* RasterClip::clone() const
{
    return new RasterClip(*this);
}

const std::string& RasterClip::typeName() const
{
    return rasterClipWord();
}

bool RasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == rasterClipWord();
}

bool RasterClip::frameValid(int) const
{
    return false;
}

std::string RasterClip::getDisplayName() const
{
    std::string text = name();
    if (effectTree_ && effectTree_->countMetaData() > 0 && currentLayerId_ != getId()) {
        const std::string layer = currentMetaDataIdString();
        if (!layer.empty())
            text += " " + layer;
    }
    return text;
}

bool RasterClip::hasEmptyEffectTree() const
{
    return effectTree_ && effectTree_->isEmpty();
}

bool RasterClip::rasterMemorySize(const Raster& raster, int& bytes) const
{
    const Extents& e = raster.extents();
    const int64_t size = (int64_t(e.x1) - e.x0 + 1) * (int64_t(e.y1) - e.y0 + 1) * raster.pixelSize();
    // A frame beyond the int range is no frame this program can hold.
    if (size < 0 || size > INT32_MAX)
        return false;
    bytes = int(size);
    return true;
}

bool RasterClip::moveParameters(RasterClip* other)
{
    if (!other || other == this)
        return false;
    KV_ASSERT(!getEffectTree() && countClipData()==0 && !lut_);
    // Looked up while the other clip still has its id: the project knows it
    // by that id only, and takeOver leaves it with the nil id.
    const std::vector<int32_t> effectiveAttributes = userAttributes(*other);
    takeOver(*other);
    if (rasterTemplate_ && other->rasterTemplate_)
        rasterTemplate_->setPixelAspect(other->rasterTemplate_->pixelAspect());
    attributes_ = other->attributes_;
    if (other->lut_) {
        lut_ = other->lut_;
        other->lut_ = nullptr;
    }
    for (int i = 0; i < other->countClipData(); ++i)
        setClipData(*other->getClipData(i));
    setEffectTree(other->getEffectTree());
    other->setEffectTree(nullptr);
    setCurrentMetaDataLayerId(other->currentMetaDataLayerId());
    other->setCurrentMetaDataLayerId(UniqueId());
    clearRed_ = other->clearRed_;
    clearGreen_ = other->clearGreen_;
    clearBlue_ = other->clearBlue_;
    masterLabel_ = other->masterLabel_;
    xRatio_ = other->xRatio_;
    yRatio_ = other->yRatio_;
    sourceMaterial_ = other->sourceMaterial_;
    sourceAttributes_ = other->sourceAttributes_;
    instanceId_ = UniqueId::createRandom();
    setImportExportInfo(other->getImportExportInfo());
    mediaAdminHistory_ = other->mediaAdminHistory_;
    preProcInfo_ = other->preProcInfo_;
    cutFrom_ = other->getCutFrom();
    automations_ = other->getAutomations();
    userAttributes_ = effectiveAttributes;
    undeleteInfo_ = other->undeleteInfo_;
    delete other;
    return true;
}

bool RasterClip::valid() const
{
    return true;
}

bool RasterClip::empty() const
{
    return false;
}

bool RasterClip::getMemoryUsage(float& megabytes) const
{
    megabytes = 0.0f;
    const Raster* raster = getRasterTemplate();
    int bytes = 0;
    if (!raster || !rasterMemorySize(*raster, bytes))
        return false;
    int first = 0;
    int last = -1;
    getLayerFrameRange(this, getId(), first, last);
    int64_t count = 0;
    for (int64_t frame = first; frame <= last; ++frame) {
        if (frameValid(int(frame)))
            ++count;
    }
    megabytes = float(count) * float(bytes) * 9.536743e-7f;
    return true;
}

Raster* RasterClip::rasterTemplate(int) const
{
    return descriptionOf(rasterTemplate_);
}

Raster* RasterClip::setRasterTemplate(const Raster& raster)
{
    // Pixels only when the raster holds any: a template is a description,
    // and allocating a whole frame for every clip would cost a frame each.
    Raster* copy = raster.clone(raster.hasMemory());
    delete rasterTemplate_;
    rasterTemplate_ = copy;
    return rasterTemplate_;
}

Raster* RasterClip::getRasterTemplate() const
{
    return rasterTemplate_;
}

int RasterClip::pixelType() const
{
    return rasterTemplate_ ? rasterTemplate_->pixelType() : 0;
}

SequenceFileName RasterClip::getFileName() const
{
    return SequenceFileName(std::string());
}

float RasterClip::getPixelAspect() const
{
    return rasterTemplate_ ? rasterTemplate_->pixelAspect() : defaultPixelAspect();
}

void RasterClip::setPixelAspect(float aspect)
{
    // A ratio that is no positive number would spread into every size the
    // viewers and exporters compute from it.
    if (!std::isfinite(aspect) || aspect <= 0.0f) {
        KV_ASSERT(std::isfinite(aspect) && aspect > 0.0f);
        return;
    }
    if (rasterTemplate_)
        rasterTemplate_->setPixelAspect(aspect);
    registerPixelAspect(aspect);
}

void RasterClip::setSourceMaterial(const std::string& path)
{
    sourceMaterial_ = path;
}

std::string RasterClip::getSourceMaterial() const
{
    return sourceMaterial_;
}

bool RasterClip::setFileName(const SequenceFileName& name)
{
    sourceMaterial_ = name.getPath(SFN_FULL_PATH);
    return true;
}

RasterClip::AttributeMap RasterClip::getSourceAttributes(int) const
{
    return sourceAttributes_;
}

void RasterClip::setSourceAttributes(const AttributeMap& attributes)
{
    sourceAttributes_ = attributes;
}

ColourLUT* RasterClip::getColourLUT(int) const
{
    return getColourLUT();
}

ColourLUT* RasterClip::getColourLUT() const
{
    return lut_;
}

bool RasterClip::setColourLUT(int, const ColourLUT* lut)
{
    return setColourLUT(lut);
}

bool RasterClip::setColourLUT(const ColourLUT* lut)
{
    ColourLUT* copy = lut ? lut->clone() : nullptr;
    delete lut_;
    lut_ = copy;
    return true;
}

ColourLUT* RasterClip::getDefaultLUT(int) const
{
    return getDefaultLUT();
}

ColourLUT* RasterClip::getDefaultLUT() const
{
    return nullptr;
}

bool RasterClip::setDefaultLUT(int, const ColourLUT* lut)
{
    return setDefaultLUT(lut);
}

bool RasterClip::setDefaultLUT(const ColourLUT*)
{
    return false;
}

int RasterClip::countClipData(int) const
{
    return countClipData();
}

int RasterClip::countClipData() const
{
    return int(clipData_.size());
}

MetaData* RasterClip::getClipData(int, const std::string& typeString) const
{
    return getClipData(typeString);
}

MetaData* RasterClip::getClipData(int, int index) const
{
    return getClipData(index);
}

MetaData* RasterClip::getClipData(const UniqueId& id) const
{
    for (MetaData* layer : clipData_) {
        if (layer->getId() == id)
            return layer;
    }
    return nullptr;
}

MetaData* RasterClip::getClipData(int index) const
{
    if (index < 0 || index >= int(clipData_.size()))
        return nullptr;
    return clipData_[size_t(index)];
}

MetaData* RasterClip::getClipData(const std::string& typeString) const
{
    // The tracking-tree layers are reached by kind (getTrackingTreeClipData).
    if (typeString == "TrackingTree")
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, "name!=TrackingTreeMetaData::TYPE_STRING_");
    for (MetaData* layer : clipData_) {
        if (layer->typeString() == typeString)
            return layer;
    }
    return nullptr;
}

bool RasterClip::setClipData(int, const MetaData& layer)
{
    return setClipData(layer);
}

bool RasterClip::setClipData(const MetaData& layer)
{
    MetaData* copy = layer.copy(false);
    if (!copy) {
        ApplicationLog::log("Clip " + getIdString() + ": layer \"" + layer.typeString() +
                            "\" cannot be copied and is not stored");
        return false;
    }
    addClipData(copy);
    return true;
}

void RasterClip::addClipData(MetaData* layer)
{
    if (!layer)
        return;
    const MetaData* clipData = layer;
    KV_ASSERT(clipData->typeGlobal());
    for (MetaData*& entry : clipData_) {
        if (entry->typeString() == layer->typeString()) {
            if (entry != layer)
                delete entry;
            entry = layer;
            return;
        }
    }
    size_t position = clipData_.size();
    if (layer->isOnBottom()) {
        position = 0;
    } else if (!layer->isOnTop()) {
        position = 0;
        for (size_t i = clipData_.size(); i > 0; --i) {
            if (!clipData_[i - 1]->isOnTop()) {
                position = i;
                break;
            }
        }
    }
    clipData_.insert(clipData_.begin() + long(position), layer);
}

bool RasterClip::removeClipData(int, const std::string& typeString, bool removeFrames)
{
    return removeClipData(typeString, removeFrames);
}

bool RasterClip::removeClipData(const std::string& typeString, bool removeFrames)
{
    for (auto it = clipData_.begin(); it != clipData_.end(); ++it) {
        if ((*it)->typeString() != typeString)
            continue;
        std::unique_ptr<MetaData> layer(*it);
        clipData_.erase(it);
        if (removeFrames)
            layer->deleteFrames(0, -1);
        return true;
    }
    return false;
}

EffectTree* RasterClip::getEffectTree() const
{
    return effectTree_;
}

void RasterClip::setEffectTree(EffectTree* effectTree)
{
    KV_ASSERT(!effectTree || !effectTree_);
    effectTree_ = effectTree;
}

int RasterClip::currentMetaDataLayer(int) const
{
    return currentMetaDataLayer();
}

int RasterClip::currentMetaDataLayer() const
{
    if (!effectTree_)
        return -2;
    return effectTree_->getMetaDataIndex(currentLayerId_);
}

UniqueId RasterClip::currentMetaDataLayerId(int) const
{
    return currentMetaDataLayerId();
}

UniqueId RasterClip::currentMetaDataLayerId() const
{
    return currentLayerId_;
}

std::string RasterClip::currentMetaDataIdString(int) const
{
    return currentMetaDataIdString();
}

std::string RasterClip::currentMetaDataIdString() const
{
    return effectTree_ ? effectTree_->metaDataIdString(currentLayerId_) : std::string();
}

bool RasterClip::setCurrentMetaDataLayerId(int, const UniqueId& id)
{
    return setCurrentMetaDataLayerId(id);
}

bool RasterClip::setCurrentMetaDataLayerId(const UniqueId& id)
{
    if (id != getId() && !(effectTree_ && effectTree_->containsMetaData(id)))
        return false;
    currentLayerId_ = id;
    return true;
}

int RasterClip::countMetaData(int) const
{
    return countMetaData();
}

int RasterClip::countMetaData() const
{
    return effectTree_ ? effectTree_->countMetaData() : 0;
}

MetaData* RasterClip::getMetaData(int, int index) const
{
    return getMetaData(index);
}

MetaData* RasterClip::getMetaData(int index) const
{
    return effectTree_ ? effectTree_->getMetaData(index) : nullptr;
}

MetaData* RasterClip::getMetaData(const UniqueId& id) const
{
    return effectTree_ ? effectTree_->findMetaData(id) : nullptr;
}

int RasterClip::getMetaDataIndex(int, const UniqueId& id) const
{
    return getMetaDataIndex(id);
}

int RasterClip::getMetaDataIndex(const UniqueId& id) const
{
    if (!effectTree_)
        return -3;
    if (id == getId())
        return -1;
    const int idx = effectTree_->getMetaDataIndex(id);
    KV_ASSERT(idx >= 0);
    return idx;
}

bool RasterClip::setMetaData(int, const MetaData& layer)
{
    return setMetaData(layer);
}

bool RasterClip::setMetaData(const MetaData& layer)
{
    const MetaData* metaData = &layer;
    KV_ASSERT(!metaData->typeGlobal());
    if (!effectTree_)
        effectTree_ = new EffectTree;
    const bool stored = effectTree_->setMetaData(layer);
    setCurrentMetaDataLayerId(layer.getId());
    return stored;
}

bool RasterClip::pruneMetaData(int, const std::string& keepOnTop)
{
    return pruneMetaData(keepOnTop);
}

bool RasterClip::pruneMetaData(const std::string& keepOnTop)
{
    KV_ASSERT(effectTree_ != NULL);
    if (!effectTree_)
        return false;
    // A reference layer that holds nothing references nothing.
    auto reference = [this](const char* typeWord) -> const MetaData* {
        const MetaData* layer = getClipData(std::string(typeWord));
        return layer && !layer->isEmpty() ? layer : nullptr;
    };
    const UniqueId bottom =
        effectTree_->pruneMetaData(keepOnTop, reference("Mask"), reference("Tracker"), reference("OpticalFlow"));
    if (bottom.isNil())
        return false;
    RasterCache::instance()->removeClipFrames(this, bottom, 0, -1);
    if (currentLayerId_.isNil())
        currentLayerId_ = effectTree_->currentBottomMetaDataId();
    return true;
}

int RasterClip::getAttributes() const
{
    return attributes_;
}

void RasterClip::setAttributes(int attributes)
{
    attributes_ = attributes;
}

int RasterClip::numClipVersions() const
{
    return 1;
}

bool RasterClip::setCurrentClipVersion(int)
{
    return false;
}

bool RasterClip::pushClipVersion(int)
{
    return false;
}

bool RasterClip::popClipVersion()
{
    return false;
}

int RasterClip::findClipVersion(int) const
{
    return 0;
}

RasterClip* RasterClip::getClipVersion(int)
{
    return this;
}

bool RasterClip::removeClipSource(int)
{
    return false;
}

int RasterClip::numClipSources() const
{
    return 1;
}

int RasterClip::getClipDescriptions(std::vector<ClipDescription>& descriptions) const
{
    descriptions.clear();
    descriptions.push_back(RasterClip::getCurrentClipDescription());
    return int(descriptions.size());
}

bool RasterClip::setClipSource(const ClipDescription&)
{
    return false;
}

bool RasterClip::pushClipSource(const ClipDescription&)
{
    return false;
}

bool RasterClip::popClipSource()
{
    return false;
}

RasterClip* RasterClip::getClipSource(int)
{
    return this;
}

RasterClip* RasterClip::getCurrentClipSource(int)
{
    return this;
}

RasterClip* RasterClip::getFrameSource(int)
{
    return this;
}

RasterClip* RasterClip::getCurrentClipSource(int frame, int* sourceFrame)
{
    if (sourceFrame)
        *sourceFrame = frame;
    return getCurrentClipSource(frame);
}

RasterClip* RasterClip::getFrameSource(int frame, int* sourceFrame)
{
    if (sourceFrame)
        *sourceFrame = frame;
    return getFrameSource(frame);
}

void RasterClip::getFrameRange(int, int& first, int& last) const
{
    getFrameRange(first, last);
}

ClipDescription RasterClip::getCurrentClipDescription() const
{
    int32_t width = -1;
    int32_t height = -1;
    if (rasterTemplate_) {
        const Extents& e = rasterTemplate_->extents();
        width = e.x1 - e.x0 + 1;
        height = e.y1 - e.y0 + 1;
    }
    return ClipDescription(attributes_, width, height, pixelType(), xRatio_, yRatio_);
}

void RasterClip::fillFrameMap(ClipFrameMap& map, int first, int last)
{
    map.clear();
    int rangeFirst = 0;
    int rangeLast = -1;
    getFrameRange(rangeFirst, rangeLast);
    if (first <= last) {
        rangeFirst = std::max(rangeFirst, first);
        rangeLast = std::min(rangeLast, last);
    }
    if (rangeLast < rangeFirst)
        return;
    map.addFrameRange(rangeFirst, rangeLast, this, rangeFirst, 1, 1.0f, ClipFrameMap::PanAndScan(), std::string(),
                      UniqueId());
}

void RasterClip::refresh() {}

void RasterClip::sync() {}

bool RasterClip::reserveFrames(int, int)
{
    return false;
}

bool RasterClip::removeFrames(int, int)
{
    return false;
}

bool RasterClip::readRaster(int, Raster&, int)
{
    return false;
}

bool RasterClip::writeRaster(int, const Raster&, int, const AttributeMap&)
{
    return true;
}

bool RasterClip::readScaledRaster(int frame, Raster& target, bool keepAspect)
{
    const Raster* description = getRasterTemplate();
    if (!description)
        return false;
    std::unique_ptr<Raster> copy(description->clone(false));
    if (!copy->allocate() || !readRaster(frame, *copy, 0))
        return false;
    const Extents& t = target.extents();
    const Extents& c = copy->extents();
    const float W = float(int64_t(t.x1) - t.x0 + 1);
    const float H = float(int64_t(t.y1) - t.y0 + 1);
    const float w = float(int64_t(c.x1) - c.x0 + 1);
    const float h = float(int64_t(c.y1) - c.y0 + 1);
    float sx = float((double(W) - 1.0) / double(w));
    float sy = float((double(H) - 1.0) / double(h));
    if (keepAspect)
        sx = sy = std::min(sx, sy);
    const Extents destination(int(std::trunc(double(W - w * sx) * 0.5)), int(std::trunc(double(W + w * sx) * 0.5)),
                              int(std::trunc(double(H - h * sy) * 0.5)), int(std::trunc(double(H + h * sy) * 0.5)));
    target.copyRect(*copy, c, destination);
    return true;
}

bool RasterClip::copyFrameFrom(int frame, RasterClip& other, int otherFrame)
{
    std::unique_ptr<Raster> raster(other.rasterTemplate(otherFrame));
    if (!raster || !raster->allocate() || !other.readRaster(otherFrame, *raster, 0))
        return false;
    return writeScaledRaster(frame, *raster);
}

bool RasterClip::writeScaledRaster(int frame, const Raster& source)
{
    const Raster* description = getRasterTemplate();
    if (!description)
        return false;
    std::unique_ptr<Raster> copy(description->clone(false));
    if (!copy->allocate())
        return false;
    copy->copyRect(source, source.extents(), copy->extents());
    return writeRaster(frame, *copy, 0, AttributeMap());
}

int64_t RasterClip::accessTime(int) const
{
    return 0;
}

int64_t RasterClip::createTime(int) const
{
    return 0;
}

int64_t RasterClip::modifyTime(int) const
{
    return 0;
}

IntRectangle RasterClip::getROI(int, const UniqueId& layerId) const
{
    // Every clip is expected to carry its clip information first.
    if (layerId == getId() && (clipData_.empty() || clipData_[0]->typeString() != clipInfoWord))
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                          "!clipData_.empty() && (clipData_[0]->typeString() == ClipMetaData::TYPE_STRING_)");
    if (typeName() == "MultiTrackVirtualRasterClip")
        return IntRectangle();
    const UniqueId layer = layerId.isNil() ? currentLayerId_ : layerId;
    IntRectangle layerRegion;
    if (effectTree_) {
        if (const MetaData* stacked = effectTree_->findMetaData(layer))
            layerRegion = stacked->getROI();
    }
    IntRectangle clipRegion;
    if (const MetaData* info = getClipData(std::string(clipInfoWord)))
        clipRegion = info->getROI();
    IntRectangle extents;
    if (rasterTemplate_) {
        const Extents& e = rasterTemplate_->extents();
        extents = IntRectangle(e.x0, e.x1, e.y0, e.y1);
    }
    return regionOfInterest(layerRegion, clipRegion, extents);
}

UniqueId RasterClip::getInstanceId() const
{
    return instanceId_;
}

RasterClip::ImportExportInfo RasterClip::getImportExportInfo() const
{
    return importExportInfo_;
}

void RasterClip::setImportExportInfo(const ImportExportInfo& info)
{
    importExportInfo_ = info;
}

RasterClip::MediaAdminHistory RasterClip::getMediaAdminHistory() const
{
    return mediaAdminHistory_;
}

void RasterClip::setMediaAdminHistory(const MediaAdminHistory& history)
{
    mediaAdminHistory_ = history;
}

RasterClip::PreProcInfo RasterClip::getPreProcInfo() const
{
    return preProcInfo_;
}

void RasterClip::setPreProcInfo(const PreProcInfo& info)
{
    preProcInfo_ = info;
}

UniqueId RasterClip::getCutFrom() const
{
    return cutFrom_;
}

void RasterClip::setCutFrom(const UniqueId& id)
{
    cutFrom_ = id;
}

bool RasterClip::addAutomation(const std::string& name)
{
    if (std::find(automations_.begin(), automations_.end(), name) != automations_.end())
        return false;
    automations_.push_back(name);
    return true;
}

bool RasterClip::removeAutomation(const std::string& name)
{
    const auto it = std::find(automations_.begin(), automations_.end(), name);
    if (it == automations_.end())
        return false;
    automations_.erase(it);
    return true;
}

std::vector<std::string> RasterClip::getAutomations() const
{
    return automations_;
}

void RasterClip::setMasterLabel(const UniqueId& master, float xRatio, float yRatio)
{
    masterLabel_ = master;
    xRatio_ = xRatio;
    yRatio_ = yRatio;
}

void RasterClip::getMasterLabel(UniqueId& master, float& xRatio, float& yRatio) const
{
    master = masterLabel_;
    xRatio = xRatio_;
    yRatio = yRatio_;
}

void RasterClip::addUserAttribute(int32_t index)
{
    if (std::find(userAttributes_.begin(), userAttributes_.end(), index) == userAttributes_.end())
        userAttributes_.push_back(index);
}

void RasterClip::removeUserAttributeAt(int position)
{
    if (position >= 0 && position < int(userAttributes_.size()))
        userAttributes_.erase(userAttributes_.begin() + position);
}

void RasterClip::setClearColour(double red, double green, double blue)
{
    clearRed_ = red;
    clearGreen_ = green;
    clearBlue_ = blue;
}

void RasterClip::getClearColour(double& red, double& green, double& blue) const
{
    red = clearRed_;
    green = clearGreen_;
    blue = clearBlue_;
}

UniqueId RasterClip::trackClipId() const
{
    return sourceClip_ ? sourceClip_->getId() : getId();
}

void RasterClip::getTrackFrameRange(int& first, int& last) const
{
    getFrameRange(first, last);
}

Extents RasterClip::getTrackImageExtents() const
{
    return rasterTemplate_ ? rasterTemplate_->extents() : Extents();
}

std::vector<int32_t> userAttributes(const RasterClip& clip)
{
    const RasterClip::UserAttributeDefaultsSource source = userAttributeSource.load();
    std::vector<int32_t> defaults;
    if (!source || !source(clip.getId(), defaults))
        return {};
    return clip.ownUserAttributes().empty() ? defaults : clip.ownUserAttributes();
}

void RasterClip::MediaAdminHistory::clear()
{
    frameRates.clear();
    pixelAspects.clear();
    colourSpaces.clear();
    deinterlaceModes.clear();
    defectMaps.clear();
    cameraPresets.clear();
}

XMLElement* RasterClip::MediaAdminHistory::getXML() const
{
    auto* lists = new XMLElement("lists");
    auto* rates = new XMLElement("frameRate");
    addValues(rates, frameRates);
    lists->addChild(rates);
    auto* aspects = new XMLElement("pixelAspect");
    addValues(aspects, pixelAspects);
    lists->addChild(aspects);
    auto* spaces = new XMLElement("colourSpace");
    addValues(spaces, colourSpaces);
    lists->addChild(spaces);
    auto* deinterlace = new XMLElement("deinterlace");
    addValues(deinterlace, deinterlaceModes);
    lists->addChild(deinterlace);
    auto* defects = new XMLElement("defectMap");
    addValues(defects, defectMaps);
    lists->addChild(defects);
    auto* presets = new XMLElement("cameraPresets");
    for (const Camera::Preset& preset : cameraPresets)
        presets->addChild(preset.getXML());
    lists->addChild(presets);
    return lists;
}

bool RasterClip::MediaAdminHistory::setXML(const XMLElement* element)
{
    if (!element || element->getName() != "lists")
        return true;
    auto readFloats = [element](const char* name, std::vector<float>& list) {
        if (const XMLElement* c = childOf(*element, name)) {
            for (int i = 0; i < c->getNumChildren(); ++i) {
                float value = 0.0f;
                if (scanFloat(c->getChild(i)->getValue(), value))
                    list.push_back(value);
            }
        }
    };
    auto readInts = [element](const char* name, std::vector<int32_t>& list) {
        if (const XMLElement* c = childOf(*element, name)) {
            for (int i = 0; i < c->getNumChildren(); ++i) {
                int value = 0;
                if (scanInt(c->getChild(i)->getValue().c_str(), value))
                    list.push_back(value);
            }
        }
    };
    readFloats("frameRate", frameRates);
    readFloats("pixelAspect", pixelAspects);
    readInts("colourSpace", colourSpaces);
    readInts("deinterlace", deinterlaceModes);
    readInts("defectMap", defectMaps);
    if (const XMLElement* c = childOf(*element, "cameraPresets")) {
        for (int i = 0; i < c->getNumChildren(); ++i)
            cameraPresets.push_back(presetFromXML(*c->getChild(i)));
    }
    return true;
}

XMLElement* RasterClip::PreProcInfo::getXML() const
{
    auto* element = new XMLElement("renders");
    for (const auto& render : renders) {
        auto* entry = new XMLElement("render");
        entry->addChild(textChild("name", render.first));
        entry->addChild(textChild("filename", render.second));
        element->addChild(entry);
    }
    element->addChild(textChild("origFilename", origFilename));
    return element;
}

bool RasterClip::PreProcInfo::setXML(const XMLElement* element)
{
    clear();
    if (!element || element->getName() != "renders")
        return true;
    for (int i = 0; i < element->getNumChildren(); ++i) {
        const XMLElement* c = element->getChild(i);
        if (c->getName() == "render")
            addRender(childText(*c, "name"), childText(*c, "filename"));
    }
    if (const XMLElement* c = childOf(*element, "origFilename"))
        origFilename = c->getValue();
    return true;
}

XMLElement* RasterClip::UndeleteInfo::getXML() const
{
    auto* element = new XMLElement("info");
    element->addChild(textChild("scene", scene));
    element->addChild(textChild("exportList", exportList.toString()));
    return element;
}

bool RasterClip::UndeleteInfo::setXML(const XMLElement* element)
{
    scene.clear();
    exportList = UniqueId();
    const XMLElement* info = element ? childOf(*element, "info") : nullptr;
    if (!info)
        return true;
    if (const XMLElement* c = childOf(*info, "scene"))
        scene = c->getValue();
    if (const XMLElement* c = childOf(*info, "exportList"))
        exportList.setFromString(c->getValue());
    return true;
}

RasterClip* RasterClip::createFromXML(const XMLElement* element)
{
    return ClipFactory::createFromXML(element);
}

XMLElement* RasterClip::getXML() const
{
    XMLElement* element = Clip::getXML();
    element->addChild(textChild("clearRed", formatG(clearRed_)));
    element->addChild(textChild("clearGreen", formatG(clearGreen_)));
    element->addChild(textChild("clearBlue", formatG(clearBlue_)));
    element->addChild(textChild("attributes", std::to_string(attributes_)));
    if (!masterLabel_.isNil())
        element->addChild(textChild("masterLabel", masterLabel_.toString()));
    element->addChild(textChild("xRatio", formatG(double(xRatio_))));
    element->addChild(textChild("yRatio", formatG(double(yRatio_))));
    if (!sourceMaterial_.empty())
        element->addChild(textChild("sourceMaterial", writtenFileName(sourceMaterial_)));

    auto sourceAttributes = std::make_unique<XMLElement>("sourceAttributes");
    for (const auto& [key, value] : sourceAttributes_) {
        if (value.empty())
            continue;
        // A header key no element can be named after ("dpx+a") would make the
        // whole project file unreadable; it is read from the files again.
        if (!XMLElement::isValidName(key)) {
            warn("source attribute \"" + key + "\" of clip \"" + name() + "\" is not written: no XML name");
            continue;
        }
        sourceAttributes->addChild(new XMLElement(key, key == "filename" ? writtenFileName(value) : value));
    }
    if (sourceAttributes->getNumChildren() > 0)
        element->addChild(sourceAttributes.release());

    auto* importExport = new XMLElement("importExportInfo");
    importExport->addChild(textChild("importStartDate", importExportInfo_.importStartDate));
    importExport->addChild(textChild("importFinishDate", importExportInfo_.importFinishDate));
    importExport->addChild(textChild("importStatus", std::to_string(importExportInfo_.importStatus)));
    importExport->addChild(textChild("exportStartDate", importExportInfo_.exportStartDate));
    importExport->addChild(textChild("exportFinishDate", importExportInfo_.exportFinishDate));
    importExport->addChild(textChild("exportStatus", std::to_string(importExportInfo_.exportStatus)));
    element->addChild(importExport);

    auto* history = new XMLElement("mediaAdminHistory");
    history->addChild(mediaAdminHistory_.getXML());
    element->addChild(history);
    auto* preProc = new XMLElement("preProcInfo");
    preProc->addChild(preProcInfo_.getXML());
    element->addChild(preProc);
    element->addChild(textChild("cutFrom", cutFrom_.toString()));
    auto* automations = new XMLElement("automations");
    for (const std::string& name : automations_)
        automations->addChild(textChild("automation", name));
    element->addChild(automations);
    auto* userAttribute = new XMLElement("userAttribute");
    for (int32_t index : userAttributes_)
        userAttribute->addChild(textChild("index", std::to_string(index)));
    element->addChild(userAttribute);
    auto* undelete = new XMLElement("undeleteInfo");
    undelete->addChild(undeleteInfo_.getXML());
    element->addChild(undelete);

    if (rasterTemplate_) {
        const Extents& e = rasterTemplate_->extents();
        auto* raster = new XMLElement("defaultRaster");
        raster->addChild(textChild("name", rasterTemplate_->name()));
        raster->addChild(textChild("pixelType", Pix::typeName(rasterTemplate_->pixelType())));
        raster->addChild(textChild("pixelAspect", formatG(double(rasterTemplate_->pixelAspect()))));
        raster->addChild(textChild("xmin", std::to_string(e.x0)));
        raster->addChild(textChild("xmax", std::to_string(e.x1)));
        raster->addChild(textChild("ymin", std::to_string(e.y0)));
        raster->addChild(textChild("ymax", std::to_string(e.y1)));
        element->addChild(raster);
    }
    if (lut_)
        element->addChild(lut_->getXML());
    auto* clipData = new XMLElement("clipData");
    for (const MetaData* layer : clipData_)
        clipData->addChild(layer->getXML());
    element->addChild(clipData);
    if (effectTree_)
        element->addChild(effectTree_->getXML());
    if (currentLayerId_ != getId())
        element->addChild(textChild("currentLayerId", currentLayerId_.toString()));
    return element;
}

bool RasterClip::buildFromXML(const XMLElement& element)
{
    Clip::buildFromXML(element);
    readDouble(element, "clearRed", clearRed_);
    readDouble(element, "clearGreen", clearGreen_);
    readDouble(element, "clearBlue", clearBlue_);
    readInt(element, "attributes", attributes_);
    if (const XMLElement* c = childOf(element, "masterLabel"))
        masterLabel_.setFromString(c->getValue());
    readFloat(element, "xRatio", xRatio_);
    readFloat(element, "yRatio", yRatio_);

    const XMLElement* material = childOf(element, "sourceMaterial");
    sourceMaterial_ = material ? readFileName(material->getValue()) : std::string();

    sourceAttributes_.clear();
    if (const XMLElement* attributes = childOf(element, "sourceAttributes")) {
        for (int i = 0; i < attributes->getNumChildren(); ++i) {
            const XMLElement* c = attributes->getChild(i);
            sourceAttributes_[c->getName()] = c->getName() == "filename" ? readFileName(c->getValue()) : c->getValue();
        }
    }

    importExportInfo_ = ImportExportInfo();
    if (const XMLElement* info = childOf(element, "importExportInfo")) {
        importExportInfo_.importStartDate = childText(*info, "importStartDate");
        importExportInfo_.importFinishDate = childText(*info, "importFinishDate");
        readInt(*info, "importStatus", importExportInfo_.importStatus);
        importExportInfo_.exportStartDate = childText(*info, "exportStartDate");
        importExportInfo_.exportFinishDate = childText(*info, "exportFinishDate");
        readInt(*info, "exportStatus", importExportInfo_.exportStatus);
    }

    mediaAdminHistory_.clear();
    if (const XMLElement* history = childOf(element, "mediaAdminHistory"); history && history->getNumChildren() > 0)
        mediaAdminHistory_.setXML(history->getChild(0));
    preProcInfo_.clear();
    if (const XMLElement* preProc = childOf(element, "preProcInfo"); preProc && preProc->getNumChildren() > 0)
        preProcInfo_.setXML(preProc->getChild(0));

    cutFrom_ = getId();
    if (const XMLElement* c = childOf(element, "cutFrom"))
        cutFrom_.setFromString(c->getValue());

    automations_.clear();
    if (const XMLElement* list = childOf(element, "automations")) {
        for (int i = 0; i < list->getNumChildren(); ++i)
            automations_.push_back(list->getChild(i)->getValue());
    }
    userAttributes_.clear();
    if (const XMLElement* list = childOf(element, "userAttribute")) {
        for (int i = 0; i < list->getNumChildren(); ++i) {
            int value = 0;
            if (scanInt(list->getChild(i)->getValue().c_str(), value))
                userAttributes_.push_back(value);
        }
    }
    undeleteInfo_ = UndeleteInfo();
    if (const XMLElement* undelete = childOf(element, "undeleteInfo"))
        undeleteInfo_.setXML(undelete);

    if (const XMLElement* raster = childOf(element, "defaultRaster"))
        readDefaultRaster(*raster);

    delete lut_;
    lut_ = nullptr;
    if (const XMLElement* lut = childOf(element, "lut"))
        lut_ = ColourLUTManager::instance()->createFromXML(lut);

    if (const XMLElement* clipData = childOf(element, "clipData")) {
        for (int i = 0; i < clipData->getNumChildren(); ++i) {
            MetaData* metadata = MetaData::createFromXML(clipData->getChild(i));
            if (!metadata)
                continue;
            KV_ASSERT(metadata->typeGlobal());
            clipData_.push_back(metadata);
        }
    }

    if (const XMLElement* tree = childOf(element, "effectTree")) {
        if (!effectTree_)
            effectTree_ = new EffectTree;
        effectTree_->setXML(*tree);
    } else {
        // The older layout keeps stack layers as "meta" children of the clip.
        EffectTree older;
        older.setXML(element);
        if (!older.isEmpty()) {
            if (!effectTree_)
                effectTree_ = new EffectTree;
            *effectTree_ = older;
        }
    }
    // The older layout's global layers sit beside them.
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* c = element.getChild(i);
        if (c->getName() != "meta")
            continue;
        std::unique_ptr<MetaData> metadata(MetaData::createFromXML(c));
        if (metadata && metadata->typeGlobal())
            clipData_.push_back(metadata.release());
    }

    currentLayerId_ = getId();
    if (const XMLElement* c = childOf(element, "currentLayerId"))
        currentLayerId_.setFromString(c->getValue());
    if (currentLayerId_.isNil()) {
        warn("NULL layerid on clip " + getIdString() + " - fixing");
        currentLayerId_ = getId();
    } else if (currentLayerId_ != getId()) {
        if (!effectTree_) {
            warn("layerid " + currentLayerId_.toString() + " on clip " + getIdString() +
                 " with no effect tree - fixing");
            currentLayerId_ = getId();
        } else if (!effectTree_->containsMetaData(currentLayerId_)) {
            warn("layerid " + currentLayerId_.toString() + " on clip " + getIdString() +
                 " not present in effect tree - fixing");
            currentLayerId_ = getId();
        }
    }
    return true;
}

void RasterClip::readDefaultRaster(const XMLElement& raster)
{
    delete rasterTemplate_;
    rasterTemplate_ = nullptr;
    int32_t x0 = 0;
    int32_t x1 = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    readInt(raster, "xmin", x0);
    readInt(raster, "xmax", x1);
    readInt(raster, "ymin", y0);
    readInt(raster, "ymax", y1);
    const XMLElement* typeChild = childOf(raster, "pixelType");
    const int32_t type = typeChild ? Pix::typeFromName(typeChild->getValue()) : Pix::INVALID_;
    if (!Pix::isPixelStructure(type))
        return;
    const int64_t width = int64_t(x1) - x0 + 1;
    const int64_t height = int64_t(y1) - y0 + 1;
    if (width < 1 || height < 1 || width > Raster::MAX_SIDE || height > Raster::MAX_SIDE ||
        width * height > kMaxTemplatePixels) {
        warn("defaultRaster " + std::to_string(x0) + " " + std::to_string(x1) + " " + std::to_string(y0) + " " +
             std::to_string(y1) + " on clip " + getIdString() + " is no image window - clip left without template");
        return;
    }
    rasterTemplate_ = createRaster(childText(raster, "name"), type, x0, x1, y0, y1, false);
    if (!rasterTemplate_)
        return;
    float aspect = 1.0f;
    if (const XMLElement* c = childOf(raster, "pixelAspect"); !(c && scanFloat(c->getValue(), aspect)))
        aspect = 1.0f;
    // A ratio that is no positive number would spread into every size
    // computed from it, and into the pixel-aspect list.
    if (!std::isfinite(aspect) || aspect <= 0.0f) {
        warn("pixelAspect of clip " + getIdString() + " is no positive number - 1 taken");
        aspect = 1.0f;
    }
    rasterTemplate_->setPixelAspect(aspect);
    registerPixelAspect(aspect);
}

UniqueId RasterClip::previousMetaDataLayerId(int) const
{
    return previousMetaDataLayerId();
}

UniqueId RasterClip::previousMetaDataLayerId() const
{
    return previousMetaDataLayerId(currentLayerId_);
}

UniqueId RasterClip::previousMetaDataLayerId(const UniqueId& layerId) const
{
    if (layerId == getId())
        return UniqueId();
    const UniqueId below = effectTree_ ? effectTree_->previousMetaDataId(layerId) : UniqueId();
    return below.isNil() ? getId() : below;
}

void RasterClip::currentMetaDataLayerUpdated(int, int first, int last)
{
    currentMetaDataLayerUpdated(first, last);
}

void RasterClip::currentMetaDataLayerUpdated(int first, int last)
{
    UniqueId layer = currentLayerId_;
    if (layer == getId() && effectTree_)
        layer = effectTree_->currentBottomMetaDataId();
    if (!layer.isNil())
        metaDataLayerUpdated(layer, first, last);
}

void RasterClip::metaDataLayerUpdated(int, const UniqueId& layerId, int first, int last)
{
    metaDataLayerUpdated(layerId, first, last);
}

void RasterClip::metaDataLayerUpdated(const UniqueId& layerId, int first, int last)
{
    if (last < first)
        getFrameRange(first, last);
    if (effectTree_)
        effectTree_->taintFrames(layerId, first, last);
}

MetaData* RasterClip::getMetaData(int, const std::string& typeString) const
{
    return getMetaData(typeString);
}

MetaData* RasterClip::getMetaData(const std::string& typeString) const
{
    MetaData* current = effectTree_ ? effectTree_->findMetaData(currentLayerId_) : nullptr;
    return current && current->typeString() == typeString ? current : nullptr;
}

std::string RasterClip::getMetaDataName(int, const UniqueId& id) const
{
    return getMetaDataName(id);
}

std::string RasterClip::getMetaDataName(const UniqueId& id) const
{
    const MetaData* layer = effectTree_ ? effectTree_->findMetaData(id) : nullptr;
    if (!layer)
        return std::string();
    if (layer->typeGlobal())
        return layer->typeName() + " [Global]";
    int position = 0;
    for (UniqueId step = id; !step.isNil(); step = effectTree_->previousMetaDataId(step))
        ++position;
    return "[ " + std::to_string(position) + " ] " + layer->description();
}

bool RasterClip::insertMetaData(int, const MetaData& layer)
{
    return insertMetaData(layer);
}

bool RasterClip::insertMetaData(const MetaData& layer)
{
    const MetaData* metaData = &layer;
    KV_ASSERT(metaData->typeGlobal() == false);
    if (!effectTree_)
        effectTree_ = new EffectTree;
    effectTree_->insertMetaData(currentLayerId_, layer);
    setCurrentMetaDataLayerId(layer.getId());
    return true;
}

bool RasterClip::removeMetaData(int, const std::string& typeString, bool removeFrames)
{
    return removeMetaData(typeString, removeFrames);
}

bool RasterClip::removeMetaData(const std::string& typeString, bool removeFrames)
{
    KV_ASSERT(effectTree_ != NULL);
    if (!effectTree_)
        return false;
    const UniqueId layer = currentLayerId_;
    UniqueId successor = effectTree_->previousMetaDataId(layer);
    if (successor.isNil())
        successor = effectTree_->nextMetaDataId(layer);
    if (successor.isNil())
        successor = getId();
    RasterCache::instance()->removeClipFrames(this, layer, 0, -1);
    const bool removed = effectTree_->removeMetaData(layer, typeString, removeFrames);
    currentLayerId_ = successor;
    return removed;
}

bool RasterClip::warpRange(const UniqueId& from, const UniqueId& to, int& lo, int& hi) const
{
    const int count = countMetaData();
    if (to == getId() || count == 0)
        return false;
    if (from.isNil()) {
        lo = count - 1;
    } else if (from == getId()) {
        lo = 0;
    } else {
        lo = effectTree_->getMetaDataIndex(from);
        if (lo < 0)
            return false;
    }
    hi = to.isNil() ? count - 1 : effectTree_->getMetaDataIndex(to);
    // A position from another stack must not index past this one.
    hi = std::min(hi, count - 1);
    return hi >= 0 && hi >= lo;
}

bool RasterClip::metaDataWarpsRaster(int, const UniqueId& from, const UniqueId& to, int mode) const
{
    return metaDataWarpsRaster(from, to, mode);
}

bool RasterClip::metaDataWarpsRaster(const UniqueId& from, const UniqueId& to, int mode) const
{
    int lo = 0;
    int hi = -1;
    if (!warpRange(from, to, lo, hi))
        return false;
    for (int i = hi; i >= lo; --i) {
        if (effectTree_->getMetaData(i)->warpsRaster(mode))
            return true;
    }
    return false;
}

void RasterClip::metaDataWarpMap(int, const UniqueId& from, const UniqueId& to, WarpMap& map, int mode)
{
    metaDataWarpMap(from, to, map, mode);
}

void RasterClip::metaDataWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode)
{
    int lo = 0;
    int hi = -1;
    if (!warpRange(from, to, lo, hi))
        return;
    for (int i = hi; i >= lo; --i)
        effectTree_->getMetaData(i)->warpMap(this, mode, map);
}

void RasterClip::metaDataUnWarpMap(int, const UniqueId& from, const UniqueId& to, WarpMap& map, int mode)
{
    metaDataUnWarpMap(from, to, map, mode);
}

void RasterClip::metaDataUnWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode)
{
    int lo = 0;
    int hi = -1;
    if (!warpRange(from, to, lo, hi))
        return;
    for (int i = hi; i >= lo; --i)
        effectTree_->getMetaData(i)->unWarpMap(this, mode, map);
}

bool RasterClip::applyMetaData(int frame, Raster& raster, int flags, const UniqueId& layerId)
{
    UniqueId from = getId();
    UniqueId to = getId();
    if (effectTree_ && effectTree_->countMetaData() > 0) {
        if ((flags & ClipReadManager::READ_BELOW_LAYER_) && !layerId.isNil()) {
            to = effectTree_->previousMetaDataId(layerId);
            if (to.isNil())
                to = getId();
        } else {
            to = effectTree_->currentMetaDataId();
        }
        if (to != getId()) {
            from = to;
            for (UniqueId below = effectTree_->previousMetaDataId(from); !below.isNil();
                 below = effectTree_->previousMetaDataId(from))
                from = below;
        }
    }
    return ClipReadManager::instance()->applyMetaData(this, frame, raster, from, to, flags);
}

void RasterClip::cachedMetaDataIds(std::vector<UniqueId>& ids) const
{
    ids.clear();
    if (effectTree_)
        effectTree_->cachedMetaDataIds(ids);
}

MetaData* RasterClip::getTrackingTreeClipData(int kind) const
{
    // The process-wide default kind is never set, so it stays unset.
    if (kind == DEFAULT_TREE_)
        kind = UNSET_;
    switch (kind) {
    case CAMERA_TREE_:
        return getClipData(std::string("CameraTree"));
    case DEPTH_TREE_:
        return getClipData(std::string("DepthTree"));
    case RENDER_TREE_:
        return getClipData(std::string("RenderTree"));
    case UNSET_:
        kvAssertionFailed(__FILE__, __LINE__, __PRETTY_FUNCTION__, "type!=UNSET_");
        return nullptr;
    default:
        return nullptr;
    }
}
