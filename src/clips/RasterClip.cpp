#include "clips/RasterClip.h"

#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/EffectTree.h"
#include "clips/LayerFrameRange.h"
#include "clips/RasterCache.h"
#include "colour/ColourLUT.h"
#include "metadata/MetaData.h"
#include "metadata/RegionOfInterest.h"
#include "raster/Raster.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"
#include "utils/PixelAspect.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

std::atomic<RasterClip::DefaultPixelAspectSource> pixelAspectSource{nullptr};
std::atomic<RasterClip::UserAttributeDefaultsSource> userAttributeSource{nullptr};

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

} // namespace

void RasterClip::setDefaultPixelAspectSource(DefaultPixelAspectSource source)
{
    pixelAspectSource.store(source);
}

void RasterClip::setUserAttributeDefaultsSource(UserAttributeDefaultsSource source)
{
    userAttributeSource.store(source);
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
    PixelAspect& list = PixelAspect::instance();
    if (!list.hasRatio(aspect)) {
        PixelAspect::Info info;
        info.name = QStringLiteral("Custom (%1)").arg(QString::number(double(aspect), 'g', 6)).toStdString();
        info.ratio = aspect;
        list.addPixelAspect(info);
    }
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
