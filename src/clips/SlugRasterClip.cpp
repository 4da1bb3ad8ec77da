#include "clips/SlugRasterClip.h"

#include "clips/ClipTypeNames.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/Random15.h"
#include "clips/RasterCache.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/XMLElement.h"

#include <atomic>

namespace {

std::atomic<SlugRasterClip::ProxySizesSource> proxySizesSource{nullptr};

const char* const kGenerators[] = {"black", "white", "red", "green", "blue", "random"};

struct Colour
{
    const char* name;
    float red, green, blue;
};

const Colour kColours[] = {
    {"black", 0.0f, 0.0f, 0.0f}, {"white", 1.0f, 1.0f, 1.0f}, {"red", 1.0f, 0.0f, 0.0f},
    {"green", 0.0f, 1.0f, 0.0f}, {"blue", 0.0f, 0.0f, 1.0f},
};

// A copy of a template's description. Templates hold no pixels, as
// elsewhere in the clip model: a frame's worth per source would be spent at
// every load of a project, however large the window its file names.
Raster* describe(const Raster& raster)
{
    return raster.clone(false);
}

bool sameExtents(const Extents& a, const Extents& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

// Transitions and other slugs take their size from their neighbours too, so
// they cannot give the slug one.
bool followsNeighbours(const RasterClip& clip)
{
    const std::string& word = clip.typeName();
    return word == ClipTypeNames::transitionRasterClip() || word == ClipTypeNames::slugRasterClip();
}

} // namespace

void SlugRasterClip::setProxySizesSource(ProxySizesSource source)
{
    proxySizesSource.store(source);
}

std::vector<SlugRasterClip::ProxySize> SlugRasterClip::proxySizes()
{
    const ProxySizesSource source = proxySizesSource.load();
    if (!source)
        return {};
    std::vector<ProxySize> sizes = source();
    std::erase_if(sizes, [](const ProxySize& proxy) {
        const Extents& e = proxy.window;
        const int64_t width = int64_t(e.x1) - e.x0 + 1;
        const int64_t height = int64_t(e.y1) - e.y0 + 1;
        return width < 1 || height < 1 || width > Raster::MAX_SIDE || height > Raster::MAX_SIDE;
    });
    return sizes;
}

SlugRasterClip::SlugRasterClip() : RasterClip(nullptr, std::string(), 0) {}

SlugRasterClip::SlugRasterClip(const Raster* rasterTemplate, int frameCount, const std::string& generator,
                               const std::string& name)
    : RasterClip(rasterTemplate, name, 0), generator_(generator)
{
    // No frames for a count below one, without reaching below INT_MIN.
    setFrameRange(0, frameCount > 0 ? frameCount - 1 : -1);
    rebuildSources();
}

SlugRasterClip::SlugRasterClip(const SlugRasterClip& other)
    : RasterClip(other), sequence_(other.sequence_), entryId_(other.entryId_), generator_(other.generator_)
{
    rebuildSources();
}

SlugRasterClip::~SlugRasterClip()
{
    clearSources();
}

const std::string& SlugRasterClip::typeWord()
{
    return ClipTypeNames::slugRasterClip();
}

bool SlugRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == typeWord();
}

RasterClip* SlugRasterClip::makeForFactory()
{
    return new SlugRasterClip;
}

const std::string& SlugRasterClip::typeName() const
{
    return typeWord();
}

void SlugRasterClip::getGenerators(std::vector<std::string>& generators)
{
    generators.assign(std::begin(kGenerators), std::end(kGenerators));
}

SlugRasterClip* SlugRasterClip::clone() const
{
    return new SlugRasterClip(*this);
}

bool SlugRasterClip::frameValid(int) const
{
    return true;
}

void SlugRasterClip::setSequence(MultiTrackVirtualRasterClip* sequence)
{
    if (sequence == sequence_)
        return;
    sequence_ = sequence;
    // An entry of another sequence would never be found again.
    entryId_ = UniqueId();
    if (sequence_)
        setFrameRate(sequence_->frameRate());
    rebuildSources();
}

void SlugRasterClip::clearSources()
{
    while (popClipSource()) {
    }
    while (!sourceTemplates_.empty()) {
        delete sourceTemplates_.back();
        sourceTemplates_.pop_back();
    }
    clipDescriptions_.clear();
    currentSource_ = 0;
}

void SlugRasterClip::rebuildSources()
{
    clearSources();
    const Raster* own = RasterClip::getRasterTemplate();
    if (!own)
        return;
    // The description asks the template query, which in a sequence has
    // already looked for the neighbour (it has no source to resize yet).
    const ClipDescription full(*this);
    sourceTemplates_.push_back(describe(*own));
    clipDescriptions_.push_back(full);

    for (const ProxySize& proxy : proxySizes()) {
        const int32_t width = proxy.window.x1 - proxy.window.x0 + 1;
        const int32_t height = proxy.window.y1 - proxy.window.y0 + 1;
        // Proxies are shown as 8-bit RGBA whatever the slug's own type; the
        // description keeps the slug's type and leaves the ratios open so
        // that a request matches by size alone.
        Raster* raster = createRasterFromRect(proxy.name, Pix::RGBA8_, proxy.window, false);
        if (!raster)
            continue;
        sourceTemplates_.push_back(raster);
        clipDescriptions_.emplace_back(getAttributes(), width, height, pixelType(), -1.0f, -1.0f);
    }
}

RasterClip* SlugRasterClip::neighbourClip() const
{
    const auto search = [this](UniqueId (MultiTrackVirtualRasterClip::*step)(const UniqueId&) const) -> RasterClip* {
        for (UniqueId id = (sequence_->*step)(entryId_); !id.isNil(); id = (sequence_->*step)(id)) {
            const MultiTrackVirtualRasterClip::MapEntry* entry = sequence_->getMapEntry(id);
            if (!entry || !entry->clip_)
                return nullptr;
            if (!followsNeighbours(*entry->clip_))
                return entry->clip_;
        }
        return nullptr;
    };
    if (RasterClip* before = search(&MultiTrackVirtualRasterClip::previousMapEntryId))
        return before;
    return search(&MultiTrackVirtualRasterClip::nextMapEntryId);
}

void SlugRasterClip::followNeighbour() const
{
    if (entryId_.isNil()) {
        // The last entry that shows this slug wins.
        for (int track = 2; track != MultiTrackVirtualRasterClip::endTrack();
             track = MultiTrackVirtualRasterClip::previousTrack(track)) {
            for (const MultiTrackVirtualRasterClip::MapEntry& entry : sequence_->trackFrameMap(track)) {
                if (entry.clip_ && entry.clip_->getId() == getId())
                    entryId_ = entry.id_;
            }
        }
    }
    RasterClip* neighbour = neighbourClip();
    if (!neighbour)
        return;
    std::vector<ClipDescription> descriptions;
    if (neighbour->getClipDescriptions(descriptions) <= 0 || descriptions.empty())
        return;
    const ClipDescription& wanted =
        currentSource_ < descriptions.size() ? descriptions[currentSource_] : descriptions.back();
    // Only a source that was pushed is popped again: popping after a refused
    // push would take away a source the neighbour's own reader had saved.
    const bool pushed = neighbour->pushClipSource(wanted);
    const Raster* theirs = neighbour->getRasterTemplate();
    if (theirs && currentSource_ < sourceTemplates_.size()) {
        Raster*& ours = sourceTemplates_[currentSource_];
        if (!ours || !sameExtents(ours->extents(), theirs->extents())) {
            delete ours;
            ours = describe(*theirs);
        }
    }
    if (pushed)
        neighbour->popClipSource();
}

Raster* SlugRasterClip::getRasterTemplate() const
{
    if (sequence_)
        followNeighbour();
    if (currentSource_ < sourceTemplates_.size())
        return sourceTemplates_[currentSource_];
    return RasterClip::getRasterTemplate();
}

int SlugRasterClip::numClipSources() const
{
    return int(clipDescriptions_.size());
}

int SlugRasterClip::getClipDescriptions(std::vector<ClipDescription>& descriptions) const
{
    descriptions = clipDescriptions_;
    return int(descriptions.size());
}

bool SlugRasterClip::setClipSource(const ClipDescription& description)
{
    for (size_t i = 0; i < clipDescriptions_.size(); ++i) {
        if (clipDescriptions_[i].matches(description, ClipDescription::ALL_)) {
            currentSource_ = uint32_t(i);
            return true;
        }
    }
    return false;
}

bool SlugRasterClip::pushClipSource(const ClipDescription& description)
{
    const uint32_t saved = currentSource_;
    if (!setClipSource(description))
        return false;
    sourceHistory_.push_back(saved);
    return true;
}

bool SlugRasterClip::popClipSource()
{
    if (sourceHistory_.empty())
        return false;
    currentSource_ = sourceHistory_.back();
    sourceHistory_.pop_back();
    return true;
}

ClipDescription SlugRasterClip::getCurrentClipDescription() const
{
    if (currentSource_ < clipDescriptions_.size())
        return clipDescriptions_[currentSource_];
    return RasterClip::getCurrentClipDescription();
}

bool SlugRasterClip::readRaster(int frame, Raster& raster, int)
{
    for (const Colour& colour : kColours) {
        if (generator_ == colour.name) {
            raster.fill(colour.red, colour.green, colour.blue);
            return true;
        }
    }
    if (!raster.hasPixels())
        raster.allocate();
    if (generator_ != "random") {
        ErrorRaster::render(raster, ErrorRaster::INVALID_TYPE_);
        return true;
    }
    if (!raster.hasPixels())
        return true;
    // Column by column, each column bottom to top: the order fixes which
    // value each pixel draws, and so the picture.
    Random15 random(static_cast<uint32_t>(frame));
    const Extents& e = raster.extents();
    for (int x = e.x0; x <= e.x1; ++x) {
        for (int y = e.y0; y <= e.y1; ++y) {
            const float v = float(random.next()) / float(Random15::MAX);
            raster.setRGB(x, y, v, v, v);
        }
    }
    return true;
}

bool SlugRasterClip::writeRaster(int, const Raster&, int, const AttributeMap&)
{
    return false;
}

XMLElement* SlugRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    auto* slug = new XMLElement("slug");
    slug->addChild(new XMLElement("generator", generator_));
    element->addChild(slug);
    return element;
}

bool SlugRasterClip::buildFromXML(const XMLElement& element)
{
    const bool ok = RasterClip::buildFromXML(element);
    if (const XMLElement* slug = element.findChild("slug", 0)) {
        if (const XMLElement* generator = slug->findChild("generator", 0))
            generator_ = generator->getValue();
    }
    rebuildSources();
    return ok;
}

void flushCachedFrames(const RasterClip* clip)
{
    if (!clip)
        return;
    // The cache keys by clip but never changes one through the pointer.
    RasterCache::instance()->removeClipFrames(const_cast<RasterClip*>(clip), UniqueId(), 0, -1);
}
