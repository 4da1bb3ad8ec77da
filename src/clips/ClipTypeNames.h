#pragma once

#include <string>
#include <vector>

// The type words of the clip classes: what each class's typeName returns,
// what its isType compares with and what the "type" attribute of the clip
// XML holds. Words are compared, never parsed. Each is built once, on first
// use, and lives until the program's statics go.
class ClipTypeNames
{
public:
    ClipTypeNames() = delete;

    static const std::string& clip();
    static const std::string& rasterClip();
    static const std::string& fileRasterClip();
    static const std::string& movieRasterClip();
    static const std::string& audioRasterClip();
    static const std::string& versionedRasterClip();
    static const std::string& proxyRasterClip();
    static const std::string& slugRasterClip();
    static const std::string& transitionRasterClip();
    static const std::string& virtualRasterClip();
    static const std::string& multiTrackVirtualRasterClip();
    static const std::string& timeLineTrackClip();
    static const std::string& transformedRasterClip();
    static const std::string& nodeRasterClip();

    // Every word above, in that order.
    static const std::vector<std::string>& all();
    // Whether the clip XML factory makes a clip of that word. The base
    // classes and the kinds that only exist while something else holds
    // them (transformed and node clips) are never read from a file.
    static bool builtFromXML(const std::string& word);
};
