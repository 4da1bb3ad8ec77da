#include "clips/ClipFactory.h"

#include "clips/AudioRasterClip.h"
#include "clips/FileRasterClip.h"
#include "clips/MovieRasterClip.h"
#include "clips/MultiTrackVirtualRasterClip.h"
#include "clips/ProxyRasterClip.h"
#include "clips/TransitionRasterClip.h"
#include "clips/RasterClip.h"
#include "clips/SlugRasterClip.h"
#include "clips/VersionedRasterClip.h"
#include "metadata/MetaDataClipFactory.h"
#include "utils/SequenceFileName.h"
#include "utils/XMLElement.h"

#include <mutex>

namespace {

struct Row
{
    std::string word;
    ClipFactory::Maker maker;
};

RasterClip* makeFileClip()
{
    return new FileRasterClip;
}

RasterClip* makeMultiTrackClip()
{
    return new MultiTrackVirtualRasterClip;
}

// One row per kind, in the order the words are tried. Kinds not yet part
// of the clip model stay without a maker until they register theirs.
std::vector<Row> builtInRows()
{
    return {
        {"FileRasterClip", &makeFileClip},
        {"MovieRasterClip", []() -> RasterClip* { return new MovieRasterClip; }},
        {"ProxyRasterClip", []() -> RasterClip* { return new ProxyRasterClip; }},
        {"VirtualRasterClip", nullptr},
        {"VersionedRasterClip", []() -> RasterClip* { return new VersionedRasterClip; }},
        {"TimeLineTrackClip", nullptr},
        {"MultiTrackVirtualRasterClip", &makeMultiTrackClip},
        {"TransitionRasterClip", &TransitionRasterClip::makeForFactory},
        {"SlugRasterClip", &SlugRasterClip::makeForFactory},
        {"AudioRasterClip", []() -> RasterClip* { return new AudioRasterClip; }},
    };
}

std::mutex& tableMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<Row>& table()
{
    static std::vector<Row> rows = builtInRows();
    return rows;
}

RasterClip* clipFromXML(const XMLElement* element)
{
    return ClipFactory::createFromXML(element);
}

XMLElement* clipXML(const RasterClip& clip)
{
    return clip.getXML();
}

RasterClip* cloneClip(const RasterClip& clip)
{
    return clip.clone();
}

void destroyClip(RasterClip* clip)
{
    delete clip;
}

} // namespace

RasterClip* ClipFactory::createFromXML(const XMLElement* element)
{
    if (!element || element->getName() != "clip" || !element->hasAttribute("type"))
        return nullptr;
    const std::string word = element->getAttribute("type");
    Maker maker = nullptr;
    {
        std::lock_guard<std::mutex> lock(tableMutex());
        for (const Row& row : table()) {
            if (row.word == word) {
                maker = row.maker;
                break;
            }
        }
    }
    if (!maker)
        return nullptr;
    RasterClip* clip = maker();
    clip->buildFromXML(*element);
    return clip;
}

const std::vector<std::string>& ClipFactory::typeWords()
{
    static const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        for (const Row& row : builtInRows())
            list.push_back(row.word);
        return list;
    }();
    return words;
}

bool ClipFactory::registerKind(const std::string& typeWord, Maker maker)
{
    if (!maker)
        return false;
    std::lock_guard<std::mutex> lock(tableMutex());
    for (Row& row : table()) {
        if (row.word == typeWord) {
            row.maker = maker;
            return true;
        }
    }
    return false;
}

void ClipFactory::installMetaDataHook()
{
    static std::once_flag once;
    std::call_once(once, [] {
        MetaDataClipFactory::Hooks hooks;
        hooks.createFromXML = &clipFromXML;
        hooks.getXML = &clipXML;
        hooks.clone = &cloneClip;
        hooks.destroy = &destroyClip;
        MetaDataClipFactory::install(hooks);
    });
}
