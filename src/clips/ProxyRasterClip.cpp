#include "clips/ProxyRasterClip.h"

#include "clips/ClipFactory.h"
#include "clips/ClipFrameMap.h"
#include "clips/EffectTree.h"
#include "raster/ErrorRaster.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The reports name the operation the way the rest of the clip model does, so
// that a log reader finds them under the class whatever the compiler prints.
#define PROXY_CHECK(expr, function, text) \
    (static_cast<bool>(expr) ? (void)0 : kvAssertionFailed(__FILE__, __LINE__, function, text))

namespace {

const std::string& proxyWord()
{
    static const std::string word = "ProxyRasterClip";
    return word;
}

bool hasType(const RasterClip* clip, const char* word)
{
    return clip && clip->typeName() == word;
}

// The master is the source whose attribute word has this bit.
constexpr int masterBit = 1;

// The ratio of two template sides; unknown (-1) when either side is not
// known, so that no infinite or undefined ratio reaches the matching.
float sideRatio(int32_t master, int32_t proxy)
{
    if (master <= 0 || proxy <= 0)
        return -1.0f;
    return float(master) / float(proxy);
}


// A child listed under another tag is still read as a clip: a copy named
// "clip", since the factory only reads elements of that name.
std::unique_ptr<XMLElement> asClipElement(const XMLElement& child)
{
    auto element = std::make_unique<XMLElement>("clip", child.getValue());
    for (const auto& [name, value] : child.getAttributes())
        element->setAttribute(name, value);
    for (int i = 0; i < child.getNumChildren(); ++i)
        element->addChild(new XMLElement(*child.getChild(i)));
    return element;
}

} // namespace

ProxyRasterClip::ProxyRasterClip(const std::string& name) : CompositeRasterClip(nullptr, name) {}

ProxyRasterClip::ProxyRasterClip(const ProxyRasterClip& other) : CompositeRasterClip(other)
{
    cloneSourcesOf(other);
    current_ = sources_.empty() ? -1 : 0;
}

ProxyRasterClip& ProxyRasterClip::operator=(const ProxyRasterClip& other)
{
    if (this == &other)
        return *this;
    deleteSources();
    CompositeRasterClip::operator=(other);
    cloneSourcesOf(other);
    if (!sources_.empty())
        current_ = 0;
    return *this;
}

ProxyRasterClip::~ProxyRasterClip()
{
    deleteSources();
}

void ProxyRasterClip::cloneSourcesOf(const ProxyRasterClip& other)
{
    for (const RasterClip* source : other.sources_)
        sources_.push_back(source->clone());
    refreshRange();
}

void ProxyRasterClip::deleteSources()
{
    while (!sources_.empty()) {
        delete sources_.back();
        sources_.pop_back();
    }
}

ProxyRasterClip* ProxyRasterClip::clone() const
{
    return new ProxyRasterClip(*this);
}

const std::string& ProxyRasterClip::typeName() const
{
    return proxyWord();
}

bool ProxyRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == proxyWord();
}

ClipDescription ProxyRasterClip::emptyDescription()
{
    return ClipDescription(-1, -1, -1, 0xffff, -1.0f, -1.0f);
}

XMLElement* ProxyRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    auto* list = new XMLElement("clipSources");
    for (const RasterClip* source : sources_)
        list->addChild(source->getXML());
    element->addChild(list);
    return element;
}

bool ProxyRasterClip::buildFromXML(const XMLElement& element)
{
    RasterClip::buildFromXML(element);
    deleteSources();
    current_ = -1;
    if (const XMLElement* list = element.findChild("clipSources")) {
        keepingFileOrder_ = true;
        for (int i = 0; i < list->getNumChildren(); ++i) {
            const XMLElement* child = list->getChild(i);
            std::unique_ptr<XMLElement> renamed;
            if (child->getName() != "clip") {
                PROXY_CHECK(false, "ProxyRasterClip::buildFromXML",
                            "clipSources->getChild(i)->getTag() == \"clip\"");
                renamed = asClipElement(*child);
                child = renamed.get();
            }
            RasterClip* source = ClipFactory::createFromXML(child);
            if (!source)
                continue;
            UniqueId master;
            float xRatio = 0.0f;
            float yRatio = 0.0f;
            source->getMasterLabel(master, xRatio, yRatio);
            if (!addClipSource(source, source->getAttributes(), master, xRatio, yRatio))
                delete source;
        }
        keepingFileOrder_ = false;
    }
    return true;
}

RasterClip* ProxyRasterClip::current() const
{
    if (current_ < 0 || current_ >= int32_t(sources_.size()))
        return nullptr;
    return sources_[size_t(current_)];
}

bool ProxyRasterClip::frameValid(int frame) const
{
    const RasterClip* source = current();
    return source && source->frameValid(frame);
}

bool ProxyRasterClip::usesClip(const UniqueId& id) const
{
    for (const RasterClip* source : sources_) {
        if (source->getId() == id)
            return true;
    }
    return getId() == id;
}

bool ProxyRasterClip::valid() const
{
    return !sources_.empty();
}

bool ProxyRasterClip::empty() const
{
    for (const RasterClip* source : sources_) {
        if (!source->empty())
            return false;
    }
    return true;
}

Raster* ProxyRasterClip::rasterTemplate(int frame) const
{
    const RasterClip* source = current();
    return source ? source->rasterTemplate(frame) : RasterClip::rasterTemplate(frame);
}

Raster* ProxyRasterClip::getRasterTemplate() const
{
    const RasterClip* source = current();
    return source ? source->getRasterTemplate() : RasterClip::getRasterTemplate();
}

int ProxyRasterClip::pixelType() const
{
    const RasterClip* source = current();
    return source ? source->pixelType() : RasterClip::pixelType();
}

float ProxyRasterClip::getPixelAspect() const
{
    const RasterClip* source = current();
    return source ? source->getPixelAspect() : RasterClip::getPixelAspect();
}

void ProxyRasterClip::setPixelAspect(float aspect)
{
    if (RasterClip* source = current())
        source->setPixelAspect(aspect);
    RasterClip::setPixelAspect(aspect);
}

bool ProxyRasterClip::setFileName(const SequenceFileName& name)
{
    RasterClip::setFileName(name);
    bool all = true;
    for (RasterClip* source : sources_)
        all = source->setFileName(name) && all;
    return all;
}

int ProxyRasterClip::findInsertionPosition(const RasterClip* clip) const
{
    PROXY_CHECK(clip != nullptr, "ProxyRasterClip::findInsertionPosition", "clip != NULL");
    if (!clip)
        return -1;
    if (clip->getAttributes() & masterBit) {
        if (sources_.empty())
            return 0;
        return (sources_.front()->getAttributes() & masterBit) ? -1 : 0;
    }
    const ClipDescription d = clip->getCurrentClipDescription();
    int index = 0;
    for (const RasterClip* source : sources_) {
        const ClipDescription s = source->getCurrentClipDescription();
        const bool equal = s.sameSize(d) && !s.isDeeperThan(d) && !d.isDeeperThan(s);
        if (!(s.isLargerThan(d) || (s.sameSize(d) && s.isDeeperThan(d)) || (keepingFileOrder_ && equal)))
            break;
        ++index;
    }
    return index;
}

bool ProxyRasterClip::addClipSource(RasterClip* clip, int attributes, const UniqueId& master, float xRatio,
                                    float yRatio)
{
    const char* const function = "ProxyRasterClip::addClipSource";
    PROXY_CHECK(clip != nullptr, function, "clip != NULL");
    if (!clip)
        return false;
    PROXY_CHECK(hasType(clip, "FileRasterClip") || hasType(clip, "MovieRasterClip"), function,
                "FileRasterClip::isType(*clip) || MovieRasterClip::isType(*clip)");
    if (!master.isNil()) {
        const RasterClip* s0 = first();
        if (!s0 || s0->getId() != master || !(s0->getAttributes() & masterBit))
            return false;
        if (xRatio < 0.0f && yRatio < 0.0f) {
            const ClipDescription big = s0->getCurrentClipDescription();
            const ClipDescription small = clip->getCurrentClipDescription();
            xRatio = sideRatio(big.width, small.width);
            yRatio = sideRatio(big.height, small.height);
        }
        clip->setMasterLabel(master, xRatio, yRatio);
    }
    if (attributes > 0)
        clip->setAttributes(attributes | clip->getAttributes());
    const int position = findInsertionPosition(clip);
    if (position < 0 || position > int(sources_.size()))
        return false;
    sources_.insert(sources_.begin() + position, clip);
    if (current_ == -1)
        current_ = 0;
    else if (current_ >= position)
        ++current_;
    refreshRange();
    return true;
}

bool ProxyRasterClip::removeClipSource(int index)
{
    if (unsigned(index) >= sources_.size())
        return false;
    if (index == current_)
        current_ = 0;
    else if (index < current_)
        --current_;
    delete sources_[size_t(index)];
    sources_.erase(sources_.begin() + index);
    refreshRange();
    return true;
}

int ProxyRasterClip::numClipSources() const
{
    return int(sources_.size());
}

int ProxyRasterClip::getClipDescriptions(std::vector<ClipDescription>& descriptions) const
{
    descriptions.clear();
    for (const RasterClip* source : sources_)
        descriptions.push_back(source->getCurrentClipDescription());
    return int(descriptions.size());
}

int ProxyRasterClip::matchingSource(const ClipDescription& description) const
{
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (sources_[i]->getCurrentClipDescription().matches(description, ClipDescription::ALL_))
            return int(i);
    }
    return -1;
}

bool ProxyRasterClip::setClipSource(const ClipDescription& description)
{
    const int index = matchingSource(description);
    if (index < 0)
        return false;
    current_ = index;
    return true;
}

bool ProxyRasterClip::pushClipSource(const ClipDescription& description)
{
    const int index = matchingSource(description);
    if (index < 0)
        return false;
    history_.push_back(current_);
    current_ = index;
    return true;
}

bool ProxyRasterClip::popClipSource()
{
    if (history_.empty())
        return false;
    const int32_t saved = history_.back();
    history_.pop_back();
    if (saved >= int32_t(sources_.size()))
        return false;
    current_ = saved;
    return true;
}

RasterClip* ProxyRasterClip::getClipSource(int index)
{
    if (unsigned(index) >= sources_.size())
        return nullptr;
    return sources_[size_t(index)];
}

RasterClip* ProxyRasterClip::getCurrentClipSource(int)
{
    return current();
}

RasterClip* ProxyRasterClip::getFrameSource(int)
{
    return current();
}

ClipDescription ProxyRasterClip::getCurrentClipDescription() const
{
    const RasterClip* source = current();
    return source ? source->getCurrentClipDescription() : emptyDescription();
}

void ProxyRasterClip::fillFrameMap(ClipFrameMap& map, int first, int last)
{
    if (RasterClip* source = current())
        source->fillFrameMap(map, first, last);
    else
        map.clear();
}

void ProxyRasterClip::refresh()
{
    for (RasterClip* source : sources_)
        source->refresh();
    refreshRange();
}

void ProxyRasterClip::sync()
{
    for (RasterClip* source : sources_)
        source->sync();
}

bool ProxyRasterClip::reserveFrames(int first, int last)
{
    bool all = true;
    for (RasterClip* source : sources_)
        all = source->reserveFrames(first, last) && all;
    refreshRange();
    return all;
}

bool ProxyRasterClip::removeFrames(int first, int last)
{
    bool all = true;
    for (RasterClip* source : sources_)
        all = source->removeFrames(first, last) && all;
    return all;
}

bool ProxyRasterClip::readRaster(int frame, Raster& raster, int flags)
{
    if (RasterClip* source = current())
        return source->readRaster(frame, raster, flags);
    if (raster.data() || raster.allocate())
        ErrorRaster::render(raster, ErrorRaster::MEDIA_MISSING_);
    return false;
}

bool ProxyRasterClip::writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes)
{
    RasterClip* source = current();
    if (!source)
        return false;
    const bool written = source->writeRaster(frame, raster, flags, attributes);
    const bool hasMaster = std::any_of(sources_.begin(), sources_.end(),
                                       [](const RasterClip* s) { return s->getAttributes() == masterBit; });
    if (!hasMaster)
        return written;
    for (size_t i = 0; i < sources_.size(); ++i) {
        if (int32_t(i) == current_)
            continue;
        // A raster without pixels stands for "the frame as the current
        // source now holds it".
        if (raster.data())
            sources_[i]->writeScaledRaster(frame, raster);
        else
            sources_[i]->copyFrameFrom(frame, *source, frame);
    }
    return written;
}

int64_t ProxyRasterClip::accessTime(int frame) const
{
    const RasterClip* source = current();
    return source ? source->accessTime(frame) : 0;
}

int64_t ProxyRasterClip::createTime(int frame) const
{
    const RasterClip* source = current();
    return source ? source->createTime(frame) : 0;
}

int64_t ProxyRasterClip::modifyTime(int frame) const
{
    const RasterClip* source = current();
    return source ? source->modifyTime(frame) : 0;
}

RasterClip::ImportExportInfo ProxyRasterClip::getImportExportInfo() const
{
    const RasterClip* source = current();
    return source ? source->getImportExportInfo() : ImportExportInfo();
}

void ProxyRasterClip::setImportExportInfo(const ImportExportInfo& info)
{
    if (RasterClip* source = current())
        source->setImportExportInfo(info);
}

bool ProxyRasterClip::updateClipSources(int first, int last, const ClipDescription* description)
{
    const int index = description ? matchingSource(*description) : current_;
    if (index < 0 || index >= int(sources_.size()))
        return false;
    RasterClip* source = sources_[size_t(index)];
    const Raster* sourceTemplate = source->getRasterTemplate();
    if (!sourceTemplate)
        return false;
    std::unique_ptr<Raster> work(sourceTemplate->clone(false));
    if (!work->allocate())
        return false;
    bool result = true;
    for (int64_t frame = first; frame <= last; ++frame) {
        if (!source->readRaster(int(frame), *work, 0)) {
            result = false;
            continue;
        }
        for (size_t i = 0; i < sources_.size(); ++i) {
            if (int(i) != index)
                sources_[i]->writeScaledRaster(int(frame), *work);
        }
    }
    return result;
}
