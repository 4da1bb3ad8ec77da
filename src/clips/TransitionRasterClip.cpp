#include "clips/TransitionRasterClip.h"

#include "clips/ClipReadManager.h"
#include "clips/ClipTypeNames.h"
#include "clips/MovieRasterClip.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/RasterCache.h"
#include "clips/TransitionRenderer.h"
#include "raster/ErrorRaster.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"
#include "utils/FileLocations.h"
#include "utils/SequenceFileName.h"
#include "utils/XMLElement.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace {

std::atomic<bool> deletingOfflineRenders{true};

const char* const kOfferedTypes[] = {"fade",    "clockwise", "anticlockwise", "TB wipe",
                                     "BT wipe", "LR wipe",   "RL wipe",       "quarter split"};

bool sameExtents(const Extents& a, const Extents& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
}

bool isTransition(const RasterClip* clip)
{
    return clip && clip->typeName() == ClipTypeNames::transitionRasterClip();
}

// True when the file lies below the folder, compared on normalised absolute
// paths so that ".." cannot climb out of it.
bool isInsideFolder(const std::string& file, const std::string& folder)
{
    namespace fs = std::filesystem;
    if (file.empty() || folder.empty())
        return false;
    std::error_code error;
    const fs::path f = fs::absolute(fs::path(file), error).lexically_normal();
    if (error)
        return false;
    const fs::path d = fs::absolute(fs::path(folder), error).lexically_normal();
    if (error)
        return false;
    const fs::path relative = f.lexically_relative(d);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The folders a transition may delete its renders in: the project's own.
// An alias that does not expand names no folder.
bool insideProject(const std::string& expanded)
{
    const std::string root = FileLocations::expandPath("project:/");
    if (root.rfind("project:", 0) == 0)
        return false;
    return isInsideFolder(expanded, root);
}

} // namespace

TransitionRasterClip::TransitionRasterClip() : RasterClip(nullptr, std::string(), 0)
{
    optimised_ = std::getenv("KVPLAYBACK_TRANSITIONS_UNOPTIMIZED") == nullptr;
    sourceIndicator_ = std::getenv("KVPLAYBACK_TRANSITIONS_SRC_INDICATOR") != nullptr;
}

TransitionRasterClip::TransitionRasterClip(const Raster* rasterTemplate, int length, const std::string& type,
                                           const std::string& name)
    : RasterClip(rasterTemplate, name, 0), type_(type)
{
    optimised_ = std::getenv("KVPLAYBACK_TRANSITIONS_UNOPTIMIZED") == nullptr;
    sourceIndicator_ = std::getenv("KVPLAYBACK_TRANSITIONS_SRC_INDICATOR") != nullptr;
    setFrameRange(0, length > 0 ? length - 1 : -1);
    rebuildSizes();
}

TransitionRasterClip::TransitionRasterClip(const TransitionRasterClip& other)
    : RasterClip(other), sequence_(other.sequence_), entryId_(other.entryId_), type_(other.type_),
      optimised_(other.optimised_), sourceIndicator_(other.sourceIndicator_)
{
    rebuildSizes();
}

TransitionRasterClip::~TransitionRasterClip()
{
    // A render that failed to open is left alone while the project closes,
    // like one that opened.
    const bool attached = offlinePresent_ || offlineUnopened_;
    if (!attached || deleteOfflineRenders())
        clearOfflineRender();
    delete offlineClip_;
    offlineClip_ = nullptr;
    history_.clear();
    clearSizes();
}

const std::string& TransitionRasterClip::typeWord()
{
    return ClipTypeNames::transitionRasterClip();
}

bool TransitionRasterClip::isType(const Clip* clip)
{
    return clip && clip->typeName() == typeWord();
}

RasterClip* TransitionRasterClip::makeForFactory()
{
    return new TransitionRasterClip;
}

const std::string& TransitionRasterClip::typeName() const
{
    return typeWord();
}

void TransitionRasterClip::transitionTypes(std::vector<std::string>& types)
{
    types.assign(std::begin(kOfferedTypes), std::end(kOfferedTypes));
}

void TransitionRasterClip::setDeleteOfflineRenders(bool on)
{
    deletingOfflineRenders.store(on);
}

bool TransitionRasterClip::deleteOfflineRenders()
{
    return deletingOfflineRenders.load();
}

TransitionRasterClip* TransitionRasterClip::clone() const
{
    return new TransitionRasterClip(*this);
}

bool TransitionRasterClip::frameValid(int) const
{
    return true;
}

void TransitionRasterClip::setSequence(MultiTrackVirtualRasterClip* sequence)
{
    if (sequence == sequence_)
        return;
    sequence_ = sequence;
    // An entry of another sequence would never be found there.
    entryId_ = UniqueId();
    if (sequence_)
        setFrameRate(sequence_->frameRate());
    rebuildSizes();
}

void TransitionRasterClip::deleteOfflineFile(const std::string& stored) const
{
    const std::string expanded = FileLocations::expandPath(stored);
    // A render named outside the project (a hand-edited or foreign project
    // file) is not ours to delete.
    if (!insideProject(expanded))
        return;
    SequenceFileName(expanded, false).deleteFile();
}

void TransitionRasterClip::clearOfflineRender()
{
    offlinePresent_ = false;
    offlineUnopened_ = false;
    delete offlineClip_;
    offlineClip_ = nullptr;
    if (!offlineFile1_.empty())
        deleteOfflineFile(offlineFile1_);
    offlineFile1_.clear();
    if (!offlineFile2_.empty())
        deleteOfflineFile(offlineFile2_);
    offlineFile2_.clear();
    flushCachedFrames(this);
}

void TransitionRasterClip::clearSizes()
{
    for (std::vector<Raster*>* list : {&from_, &to_, &output_}) {
        for (Raster* raster : *list)
            delete raster;
        list->clear();
    }
    sizes_.clear();
    current_ = 0;
}

void TransitionRasterClip::rebuildSizes()
{
    while (popClipSource()) {
    }
    history_.clear();
    clearSizes();
    const Raster* own = RasterClip::getRasterTemplate();
    if (!own)
        return;
    output_.push_back(own->clone(true));
    from_.push_back(own->clone(true));
    to_.push_back(own->clone(true));
    // The description asks the template query, which in a sequence may
    // already adopt a neighbour's size.
    sizes_.push_back(ClipDescription(*this));

    // The project's proxy sizes, as slugs take them.
    for (const SlugRasterClip::ProxySize& proxy : SlugRasterClip::proxySizes()) {
        const int32_t width = proxy.window.x1 - proxy.window.x0 + 1;
        const int32_t height = proxy.window.y1 - proxy.window.y0 + 1;
        Raster* raster = createRasterFromRect(proxy.name, Pix::RGBA8_, proxy.window, true);
        if (!raster)
            continue;
        output_.push_back(raster);
        from_.push_back(raster->clone(true));
        to_.push_back(raster->clone(true));
        // Ratios left open, so a request matches by size alone.
        sizes_.emplace_back(-1, width, height, pixelType(), -1.0f, -1.0f);
    }
}

void TransitionRasterClip::findEntry() const
{
    if (!sequence_ || !entryId_.isNil())
        return;
    // The last entry that shows this transition wins.
    for (int track = 2; track != MultiTrackVirtualRasterClip::endTrack();
         track = MultiTrackVirtualRasterClip::previousTrack(track)) {
        for (const MultiTrackVirtualRasterClip::MapEntry& entry : sequence_->trackFrameMap(track)) {
            if (entry.clip_ && entry.clip_->getId() == getId())
                entryId_ = entry.id_;
        }
    }
}

RasterClip* TransitionRasterClip::neighbour(bool before) const
{
    if (!sequence_)
        return nullptr;
    findEntry();
    if (entryId_.isNil())
        return nullptr;
    const UniqueId id = before ? sequence_->previousMapEntryId(entryId_) : sequence_->nextMapEntryId(entryId_);
    const MultiTrackVirtualRasterClip::MapEntry* entry = sequence_->getMapEntry(id);
    return entry ? entry->clip_ : nullptr;
}

RasterClip* TransitionRasterClip::fromClip() const
{
    return neighbour(true);
}

RasterClip* TransitionRasterClip::toClip() const
{
    return neighbour(false);
}

Raster* TransitionRasterClip::getRasterTemplate() const
{
    if (sequence_ && current_ < output_.size()) {
        findEntry();
        RasterClip* other = fromClip();
        bool before = true;
        if (!other || isTransition(other)) {
            other = toClip();
            before = false;
        }
        if (other && !isTransition(other)) {
            const UniqueId id =
                before ? sequence_->previousMapEntryId(entryId_) : sequence_->nextMapEntryId(entryId_);
            const MultiTrackVirtualRasterClip::MapEntry* entry = sequence_->getMapEntry(id);
            std::vector<ClipDescription> descriptions;
            const int count = other->getClipDescriptions(descriptions);
            bool pushed = false;
            if (count > 0 && !descriptions.empty()) {
                const size_t index = std::min<size_t>(current_, descriptions.size() - 1);
                pushed = other->pushClipSource(descriptions[index]);
            }
            const bool panAndScan = entry && entry->panAndScan_.active_;
            const Raster* theirs =
                panAndScan ? sequence_->getRasterTemplate() : other->getRasterTemplate();
            if (theirs) {
                Raster*& ours = output_[current_];
                if (!ours || !sameExtents(ours->extents(), theirs->extents())) {
                    if (Raster* copy = theirs->clone(true)) {
                        delete ours;
                        ours = copy;
                    }
                }
            }
            // Only a source that was pushed is popped: a pop after a refused
            // push would take away one the neighbour's own reader saved.
            if (pushed)
                other->popClipSource();
        }
    }
    if (current_ < output_.size())
        return output_[current_];
    return RasterClip::getRasterTemplate();
}

int TransitionRasterClip::numClipSources() const
{
    return int(sizes_.size());
}

int TransitionRasterClip::getClipDescriptions(std::vector<ClipDescription>& descriptions) const
{
    descriptions = sizes_;
    return int(descriptions.size());
}

ClipDescription TransitionRasterClip::getCurrentClipDescription() const
{
    if (current_ < sizes_.size())
        return sizes_[current_];
    return RasterClip::getCurrentClipDescription();
}

bool TransitionRasterClip::matchingSize(const ClipDescription& description, uint32_t& index) const
{
    for (size_t i = 0; i < sizes_.size(); ++i) {
        if (sizes_[i].matches(description, ClipDescription::ALL_)) {
            index = uint32_t(i);
            return true;
        }
    }
    return false;
}

bool TransitionRasterClip::setClipSource(const ClipDescription& description)
{
    uint32_t index = 0;
    if (!matchingSize(description, index))
        return false;
    if (RasterClip* from = fromClip())
        from->setClipSource(description);
    if (RasterClip* to = toClip())
        to->setClipSource(description);
    current_ = index;
    return true;
}

bool TransitionRasterClip::pushClipSource(const ClipDescription& description)
{
    uint32_t index = 0;
    if (!matchingSize(description, index))
        return false;
    if (RasterClip* from = fromClip())
        from->pushClipSource(description);
    if (RasterClip* to = toClip())
        to->pushClipSource(description);
    history_.push_back(current_);
    current_ = index;
    return true;
}

bool TransitionRasterClip::popClipSource()
{
    if (history_.empty())
        return false;
    if (RasterClip* from = fromClip())
        from->popClipSource();
    if (RasterClip* to = toClip())
        to->popClipSource();
    current_ = history_.back();
    history_.pop_back();
    return true;
}

XMLElement* TransitionRasterClip::getXML() const
{
    XMLElement* element = RasterClip::getXML();
    auto* transition = new XMLElement("transition");
    transition->addChild(new XMLElement("type", type_));
    // Paths of a render that failed to open are kept too: the render comes
    // back once its folder is reachable again.
    if (offlinePresent_ || (!offlineFile1_.empty() && !offlineFile2_.empty())) {
        transition->addChild(new XMLElement("offlinefile1", offlineFile1_));
        transition->addChild(new XMLElement("offlinefile2", offlineFile2_));
    }
    element->addChild(transition);
    return element;
}

bool TransitionRasterClip::buildFromXML(const XMLElement& element)
{
    clearOfflineRender();
    const bool read = RasterClip::buildFromXML(element);
    if (const XMLElement* transition = element.findChild("transition")) {
        if (const XMLElement* type = transition->findChild("type"))
            type_ = type->getValue();
        const XMLElement* file1 = transition->findChild("offlinefile1");
        const XMLElement* file2 = transition->findChild("offlinefile2");
        if (file1)
            offlineFile1_ = file1->getValue();
        if (file2)
            offlineFile2_ = file2->getValue();
        if (file1 && file2) {
            auto* clip = new MovieRasterClip(SequenceFileName(offlineFile1_, false), nullptr, std::string(), false);
            if (clip->valid()) {
                offlineClip_ = clip;
                offlinePresent_ = true;
            } else {
                // A render that does not open now (an unmounted volume at
                // load) is still the user's: keep its paths, render live and
                // delete nothing.
                delete clip;
                offlineUnopened_ = true;
            }
        }
    }
    rebuildSizes();
    return read;
}

void TransitionRasterClip::readSide(bool before, int frame, int flags)
{
    const int errorKind = before ? 2 : 3;
    std::vector<Raster*>& working = before ? from_ : to_;
    Raster*& side = working[current_];
    const UniqueId id = before ? sequence_->previousMapEntryId(entryId_) : sequence_->nextMapEntryId(entryId_);
    const MultiTrackVirtualRasterClip::MapEntry* entry = sequence_->getMapEntry(id);
    RasterClip* clip = entry ? entry->clip_ : nullptr;
    if (!clip || isTransition(clip)) {
        if (side)
            ErrorRaster::render(*side, errorKind);
        return;
    }
    std::vector<ClipDescription> descriptions;
    bool pushed = false;
    if (clip->getClipDescriptions(descriptions) > 0 && !descriptions.empty())
        pushed = clip->pushClipSource(descriptions[std::min<size_t>(current_, descriptions.size() - 1)]);
    const bool panAndScan = entry->panAndScan_.active_;
    const Raster* format = panAndScan ? sequence_->getRasterTemplate() : clip->getRasterTemplate();
    if (format && side)
        TransitionRenderer::adoptFormat(side, *format);

    int first = 0;
    int last = -1;
    getFrameRange(first, last);
    const int length = last - first + 1;
    int clipFirst = 0;
    int clipLast = -1;
    clip->getFrameRange(clipFirst, clipLast);
    const int source = before ? TransitionRenderer::fromSourceFrame(frame, entry->start_, entry->end_,
                                                                    entry->clipOffset_, clipLast)
                              : TransitionRenderer::toSourceFrame(frame, entry->clipOffset_, length, clipFirst);
    const bool versioned = clip->pushClipVersion(entry->version_);
    // The neighbours are always shown with their layers, whatever the
    // caller asked of the transition.
    if (side)
        ClipReadManager::instance()->readRaster(clip, source, *side, flags & ~int(ClipReadManager::READ_UNPROCESSED_),
                                                UniqueId());
    if (side)
        TransitionRenderer::applyColourLUT(*side, clip->getColourLUT());
    if (versioned)
        clip->popClipVersion();
    if (pushed)
        clip->popClipSource();
}

bool TransitionRasterClip::readRaster(int frame, Raster& raster, int flags)
{
    TransitionRenderer::Settings settings;
    settings.type = type_;
    settings.optimised = optimised_;
    settings.sourceIndicator = sourceIndicator_;
    settings.offlineRender = offlinePresent_;

    if (offlinePresent_ && offlineClip_ && current_ == 0) {
        ClipReadManager::instance()->readRaster(offlineClip_, frame, raster, flags, UniqueId());
        if (sourceIndicator_)
            TransitionRenderer::drawSourceIndicator(raster, true);
        return true;
    }
    // No sizes (a clip without a template) or a working raster that could
    // not be made: nothing to compose from.
    if (current_ >= from_.size() || !from_[current_] || !to_[current_]) {
        ErrorRaster::render(raster, 2);
        return true;
    }
    if (!sequence_) {
        if (from_[current_])
            ErrorRaster::render(*from_[current_], 2);
        if (to_[current_])
            ErrorRaster::render(*to_[current_], 3);
    } else {
        findEntry();
        readSide(true, frame, flags);
        readSide(false, frame, flags);
    }
    int first = 0;
    int last = -1;
    getFrameRange(first, last);
    TransitionRenderer::render(*from_[current_], *to_[current_], frame, first, last, settings, raster);
    return true;
}

bool TransitionRasterClip::writeRaster(int, const Raster&, int, const AttributeMap&)
{
    return false;
}
