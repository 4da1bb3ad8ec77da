#pragma once

#include <map>
#include <string>

class MetaData;

// A clip of frames. The clip owns its metadata layers, at most one of each
// type.
class RasterClip
{
public:
    RasterClip();
    virtual ~RasterClip();

    RasterClip(const RasterClip&) = delete;
    RasterClip& operator=(const RasterClip&) = delete;

    // The clip's layer of that type, null when it has none.
    virtual MetaData* getClipData(const std::string& typeName);

    // Takes ownership of the layer; a layer of the same type that the clip
    // held before is deleted. Null is ignored.
    void addClipData(MetaData* data);

private:
    std::map<std::string, MetaData*> clipData_;
};
