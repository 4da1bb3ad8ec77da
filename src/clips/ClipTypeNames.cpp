#include "clips/ClipTypeNames.h"

#include <algorithm>

namespace {

struct Word
{
    std::string word;
    bool builtFromXML;
};

enum Index
{
    CLIP,
    RASTER,
    FILE_,
    MOVIE,
    AUDIO,
    VERSIONED,
    PROXY,
    SLUG,
    TRANSITION,
    VIRTUAL,
    MULTI_TRACK,
    TRACK,
    TRANSFORMED,
    NODE
};

const std::vector<Word>& words()
{
    static const std::vector<Word> table = {
        {"Clip", false},
        {"RasterClip", false},
        {"FileRasterClip", true},
        {"MovieRasterClip", true},
        {"AudioRasterClip", true},
        {"VersionedRasterClip", true},
        {"ProxyRasterClip", true},
        {"SlugRasterClip", true},
        {"TransitionRasterClip", true},
        {"VirtualRasterClip", true},
        {"MultiTrackVirtualRasterClip", true},
        {"TimeLineTrackClip", true},
        {"TransformedRasterClip", false},
        {"NodeRasterClip", false},
    };
    return table;
}

const std::string& word(Index index)
{
    return words()[index].word;
}

} // namespace

const std::string& ClipTypeNames::clip() { return word(CLIP); }
const std::string& ClipTypeNames::rasterClip() { return word(RASTER); }
const std::string& ClipTypeNames::fileRasterClip() { return word(FILE_); }
const std::string& ClipTypeNames::movieRasterClip() { return word(MOVIE); }
const std::string& ClipTypeNames::audioRasterClip() { return word(AUDIO); }
const std::string& ClipTypeNames::versionedRasterClip() { return word(VERSIONED); }
const std::string& ClipTypeNames::proxyRasterClip() { return word(PROXY); }
const std::string& ClipTypeNames::slugRasterClip() { return word(SLUG); }
const std::string& ClipTypeNames::transitionRasterClip() { return word(TRANSITION); }
const std::string& ClipTypeNames::virtualRasterClip() { return word(VIRTUAL); }
const std::string& ClipTypeNames::multiTrackVirtualRasterClip() { return word(MULTI_TRACK); }
const std::string& ClipTypeNames::timeLineTrackClip() { return word(TRACK); }
const std::string& ClipTypeNames::transformedRasterClip() { return word(TRANSFORMED); }
const std::string& ClipTypeNames::nodeRasterClip() { return word(NODE); }

const std::vector<std::string>& ClipTypeNames::all()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> out;
        for (const Word& w : words())
            out.push_back(w.word);
        return out;
    }();
    return list;
}

bool ClipTypeNames::builtFromXML(const std::string& candidate)
{
    const auto& table = words();
    return std::any_of(table.begin(), table.end(),
                       [&](const Word& w) { return w.builtFromXML && w.word == candidate; });
}
