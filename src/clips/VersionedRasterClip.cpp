#include "clips/VersionedRasterClip.h"

#include "clips/ClipFactory.h"
#include "clips/ClipFrameMap.h"
#include "clips/ClipFrameMapPanAndScan.h"
#include "clips/EffectTree.h"
#include "raster/ErrorRaster.h"
#include "raster/Raster.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <memory>

// The reports name the operation the way the rest of the clip model does, so
// that a log reader finds them under the class whatever the compiler prints.
#define VERSIONED_CHECK(expr, function, text) \
    (static_cast<bool>(expr) ? (void)0 : kvAssertionFailed(__FILE__, __LINE__, function, text))

namespace {

const std::string& versionedWord()
{
    static const std::string word = "VersionedRasterClip";
    return word;
}

bool hasType(const RasterClip* clip, const char* word)
{
    return clip && clip->typeName() == word;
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

VersionedRasterClip::VersionedRasterClip(const std::string& name) : CompositeRasterClip(nullptr, name) {}

VersionedRasterClip::VersionedRasterClip(RasterClip* clip, const std::string& name)
    : CompositeRasterClip(clip ? clip->getRasterTemplate() : nullptr, name)
{
    if (!addClipVersion(clip))
        delete clip;
    current_ = 0;
    refreshRange();
}

VersionedRasterClip::VersionedRasterClip(const VersionedRasterClip& other) : CompositeRasterClip(other)
{
    cloneVersionsOf(other);
}

VersionedRasterClip& VersionedRasterClip::operator=(const VersionedRasterClip& other)
{
    if (this == &other)
        return *this;
    deleteVersions();
    CompositeRasterClip::operator=(other);
    cloneVersionsOf(other);
    return *this;
}

VersionedRasterClip::~VersionedRasterClip()
{
    deleteVersions();
}

void VersionedRasterClip::cloneVersionsOf(const VersionedRasterClip& other)
{
    for (const RasterClip* version : other.versions_)
        versions_.push_back(version->clone());
    current_ = int32_t(versions_.size()) - 1;
    refreshRange();
}

void VersionedRasterClip::deleteVersions()
{
    while (!versions_.empty()) {
        delete versions_.back();
        versions_.pop_back();
    }
}

VersionedRasterClip* VersionedRasterClip::clone() const
{
    return new VersionedRasterClip(*this);
}

const std::string& VersionedRasterClip::typeName() const
{
    return versionedWord();
}

bool VersionedRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == versionedWord();
}

XMLElement* VersionedRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    auto* list = new XMLElement("clipVersions");
    for (const RasterClip* version : versions_)
        list->addChild(version->getXML());
    element->addChild(list);
    return element;
}

bool VersionedRasterClip::buildFromXML(const XMLElement& element)
{
    RasterClip::buildFromXML(element);
    deleteVersions();
    if (const XMLElement* list = element.findChild("clipVersions")) {
        for (int i = 0; i < list->getNumChildren(); ++i) {
            const XMLElement* child = list->getChild(i);
            std::unique_ptr<XMLElement> renamed;
            if (child->getName() != "clip") {
                VERSIONED_CHECK(false, "VersionedRasterClip::buildFromXML",
                                "clipVersions->getChild(i)->getTag() == \"clip\"");
                renamed = asClipElement(*child);
                child = renamed.get();
            }
            if (RasterClip* version = ClipFactory::createFromXML(child))
                versions_.push_back(version);
        }
    }
    current_ = int32_t(versions_.size()) - 1;
    return true;
}

RasterClip* VersionedRasterClip::currentVersion() const
{
    if (current_ < 0 || current_ >= int32_t(versions_.size()))
        return nullptr;
    return versions_[size_t(current_)];
}

RasterClip* VersionedRasterClip::foundVersion(int frame) const
{
    const int index = findClipVersion(frame);
    return index < 0 ? nullptr : versions_[size_t(index)];
}

bool VersionedRasterClip::frameValid(int frame) const
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::frameValid", "!clipVersions_.empty()");
    return findClipVersion(frame) != -1;
}

bool VersionedRasterClip::usesClip(const UniqueId& id) const
{
    for (const RasterClip* version : versions_) {
        if (version->usesClip(id))
            return true;
    }
    return RasterClip::usesClip(id);
}

bool VersionedRasterClip::valid() const
{
    return !versions_.empty();
}

bool VersionedRasterClip::empty() const
{
    for (const RasterClip* version : versions_) {
        if (!version->empty())
            return false;
    }
    return true;
}

Raster* VersionedRasterClip::rasterTemplate(int frame) const
{
    if (versions_.empty())
        return nullptr;
    if (const RasterClip* found = foundVersion(frame))
        return found->rasterTemplate(frame);
    return RasterClip::rasterTemplate(frame);
}

Raster* VersionedRasterClip::getRasterTemplate() const
{
    const RasterClip* v0 = first();
    return v0 ? v0->getRasterTemplate() : RasterClip::getRasterTemplate();
}

int VersionedRasterClip::pixelType() const
{
    const RasterClip* v0 = first();
    return v0 ? v0->pixelType() : RasterClip::pixelType();
}

float VersionedRasterClip::getPixelAspect() const
{
    const RasterClip* v0 = first();
    return v0 ? v0->getPixelAspect() : RasterClip::getPixelAspect();
}

void VersionedRasterClip::setPixelAspect(float aspect)
{
    if (RasterClip* v0 = first())
        v0->setPixelAspect(aspect);
    else
        RasterClip::setPixelAspect(aspect);
}

bool VersionedRasterClip::setFileName(const SequenceFileName& name)
{
    RasterClip::setFileName(name);
    const std::string path = RasterClip::getSourceMaterial();
    for (RasterClip* version : versions_)
        version->setSourceMaterial(path);
    return true;
}

bool VersionedRasterClip::addClipVersion(RasterClip* clip)
{
    const char* const function = "VersionedRasterClip::addClipVersion";
    VERSIONED_CHECK(clip != nullptr, function, "clip != NULL");
    if (!clip)
        return false;
    VERSIONED_CHECK(hasType(clip, "ProxyRasterClip") || hasType(clip, "FileRasterClip") ||
                        hasType(clip, "MovieRasterClip"),
                    function, "ProxyRasterClip::isType(*clip) || FileRasterClip::isType(*clip) || "
                              "MovieRasterClip::isType(*clip)");
    VERSIONED_CHECK(!hasType(clip, "FileRasterClip"), function, "!FileRasterClip::isType(*clip)");
    RasterClip* clipSource = clip->getClipSource(0);
    VERSIONED_CHECK(clipSource != nullptr, function, "clip->getClipSource(0) != NULL");
    VERSIONED_CHECK(!hasType(clipSource, "FileRasterClip"), function, "!FileRasterClip::isType(*clip->getClipSource(0))");

    if (RasterClip* v0 = first()) {
        if (clip->typeName() != v0->typeName())
            return false;
        const int sources = v0->numClipSources();
        if (clip->numClipSources() != sources)
            return false;
        for (int i = 0; i < sources; ++i) {
            const RasterClip* mine = v0->getClipSource(i);
            const RasterClip* theirs = clip->getClipSource(i);
            const std::string mineWord = mine ? mine->typeName() : std::string();
            const std::string theirWord = theirs ? theirs->typeName() : std::string();
            if (mineWord != theirWord)
                return false;
        }
    }
    versions_.push_back(clip);
    current_ = int32_t(versions_.size()) - 1;
    refreshRange();
    return true;
}

int VersionedRasterClip::numClipVersions() const
{
    return int(versions_.size());
}

bool VersionedRasterClip::setCurrentClipVersion(int index)
{
    if (unsigned(index) >= versions_.size())
        return false;
    current_ = index;
    return true;
}

bool VersionedRasterClip::pushClipVersion(int index)
{
    if (index == -1)
        index = int(versions_.size()) - 1;
    if (unsigned(index) >= versions_.size())
        return false;
    history_.push_back(current_);
    current_ = index;
    return true;
}

bool VersionedRasterClip::popClipVersion()
{
    if (history_.empty())
        return false;
    const int32_t saved = history_.back();
    history_.pop_back();
    if (saved < 0 || saved >= int32_t(versions_.size()))
        return false;
    current_ = saved;
    return true;
}

int VersionedRasterClip::findClipVersion(int frame) const
{
    const int top = std::min(int(current_), int(versions_.size()) - 1);
    for (int i = top; i >= 0; --i) {
        if (versions_[size_t(i)]->frameValid(frame))
            return i;
    }
    return -1;
}

RasterClip* VersionedRasterClip::getClipVersion(int index)
{
    if (index == -1)
        index = int(versions_.size()) - 1;
    if (index < 0 || index >= int(versions_.size()))
        return nullptr;
    return versions_[size_t(index)];
}

int VersionedRasterClip::numClipSources() const
{
    const RasterClip* v0 = first();
    return v0 ? v0->numClipSources() : 0;
}

int VersionedRasterClip::getClipDescriptions(std::vector<ClipDescription>& descriptions) const
{
    descriptions.clear();
    const RasterClip* v0 = first();
    return v0 ? v0->getClipDescriptions(descriptions) : 0;
}

bool VersionedRasterClip::pushClipSource(const ClipDescription& description)
{
    bool all = true;
    for (RasterClip* version : versions_)
        all = version->pushClipSource(description) && all;
    return all;
}

bool VersionedRasterClip::popClipSource()
{
    bool all = true;
    for (RasterClip* version : versions_)
        all = version->popClipSource() && all;
    return all;
}

RasterClip* VersionedRasterClip::getClipSource(int)
{
    VERSIONED_CHECK(false, "VersionedRasterClip::getClipSource", "false");
    return nullptr;
}

RasterClip* VersionedRasterClip::getCurrentClipSource(int frame)
{
    return getFrameSource(frame);
}

RasterClip* VersionedRasterClip::getFrameSource(int frame)
{
    if (versions_.empty())
        return nullptr;
    if (RasterClip* found = foundVersion(frame))
        return found->getFrameSource(frame);
    return this;
}

RasterClip* VersionedRasterClip::getCurrentClipSource(int frame, int* sourceFrame)
{
    return getFrameSource(frame, sourceFrame);
}

RasterClip* VersionedRasterClip::getFrameSource(int frame, int* sourceFrame)
{
    if (RasterClip* found = versions_.empty() ? nullptr : foundVersion(frame))
        return found->getFrameSource(frame, sourceFrame);
    if (sourceFrame)
        *sourceFrame = frame;
    return getFrameSource(frame);
}

ClipDescription VersionedRasterClip::getCurrentClipDescription() const
{
    const RasterClip* v0 = first();
    return v0 ? v0->getCurrentClipDescription() : RasterClip::getCurrentClipDescription();
}

void VersionedRasterClip::fillFrameMap(ClipFrameMap& map, int first, int last)
{
    if (versions_.size() == 1) {
        versions_.front()->fillFrameMap(map, first, last);
        return;
    }
    map.clear();
    int rangeFirst = 0;
    int rangeLast = -1;
    getFrameRange(rangeFirst, rangeLast);
    if (first <= last) {
        rangeFirst = std::max(rangeFirst, first);
        rangeLast = std::min(rangeLast, last);
    }
    if (rangeLast < rangeFirst || versions_.empty())
        return;
    const auto servingVersion = [this](int frame) { return std::max(findClipVersion(frame), 0); };
    int runStart = rangeFirst;
    int runVersion = servingVersion(rangeFirst);
    // 64-bit so that a range ending at INT_MAX still gets its closing step.
    for (int64_t frame = int64_t(rangeFirst) + 1; frame <= int64_t(rangeLast) + 1; ++frame) {
        const bool past = frame > rangeLast;
        const int version = past ? -1 : servingVersion(int(frame));
        if (!past && version == runVersion)
            continue;
        RasterClip* source = versions_[size_t(runVersion)]->getFrameSource(runStart);
        map.addFrameRange(runStart, int(frame - 1), source, runStart, 1, 1.0f, ClipFrameMap::PanAndScan(),
                          std::string(), UniqueId());
        runStart = int(frame);
        runVersion = version;
    }
}

void VersionedRasterClip::refresh()
{
    for (RasterClip* version : versions_)
        version->refresh();
    refreshRange();
}

void VersionedRasterClip::sync()
{
    for (RasterClip* version : versions_)
        version->sync();
}

bool VersionedRasterClip::reserveFrames(int first, int last)
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::reserveFrames", "!clipVersions_.empty()");
    RasterClip* newest = this->last();
    return newest && newest->reserveFrames(first, last);
}

bool VersionedRasterClip::removeFrames(int, int)
{
    VERSIONED_CHECK(false, "VersionedRasterClip::removeFrames", "false");
    return false;
}

bool VersionedRasterClip::readRaster(int frame, Raster& raster, int flags)
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::readRaster", "!clipVersions_.empty()");
    if (versions_.empty()) {
        if (raster.data() || raster.allocate())
            ErrorRaster::render(raster, ErrorRaster::MEDIA_MISSING_);
        return false;
    }
    RasterClip* found = foundVersion(frame);
    return (found ? found : versions_.front())->readRaster(frame, raster, flags);
}

bool VersionedRasterClip::writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes)
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::writeRaster", "!clipVersions_.empty()");
    RasterClip* newest = last();
    if (!newest)
        return false;
    const bool written = newest->writeRaster(frame, raster, flags, attributes);
    refreshRange();
    return written;
}

int64_t VersionedRasterClip::combinedTime(int frame, int64_t (RasterClip::*time)(int) const, bool earliest) const
{
    if (versions_.empty())
        return 0;
    int64_t result = (versions_.front()->*time)(frame);
    const int top = std::min(int(current_), int(versions_.size()) - 1);
    for (int i = 1; i <= top; ++i) {
        const RasterClip* version = versions_[size_t(i)];
        if (!version->frameValid(frame))
            continue;
        const int64_t value = (version->*time)(frame);
        result = earliest ? std::min(result, value) : std::max(result, value);
    }
    return result;
}

int64_t VersionedRasterClip::accessTime(int frame) const
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::accessTime", "!clipVersions_.empty()");
    return combinedTime(frame, &RasterClip::accessTime, false);
}

int64_t VersionedRasterClip::createTime(int frame) const
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::createTime", "!clipVersions_.empty()");
    return combinedTime(frame, &RasterClip::createTime, true);
}

int64_t VersionedRasterClip::modifyTime(int frame) const
{
    VERSIONED_CHECK(!versions_.empty(), "VersionedRasterClip::modifyTime", "!clipVersions_.empty()");
    return combinedTime(frame, &RasterClip::modifyTime, false);
}

RasterClip::ImportExportInfo VersionedRasterClip::getImportExportInfo() const
{
    const RasterClip* current = currentVersion();
    return current ? current->getImportExportInfo() : ImportExportInfo();
}

void VersionedRasterClip::setImportExportInfo(const ImportExportInfo& info)
{
    if (RasterClip* current = currentVersion())
        current->setImportExportInfo(info);
}

bool VersionedRasterClip::updateClipSources(int, int, const ClipDescription*)
{
    VERSIONED_CHECK(false, "VersionedRasterClip::updateClipSources", "false");
    return false;
}
