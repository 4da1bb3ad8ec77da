#pragma once

// A clip standing in for one piece of footage: it answers to the type word it
// is given ("MovieRasterClip", "FileRasterClip"), holds a chosen set of frames
// of one flat grey, and records what is written, reserved and removed, so
// that tests of clips built from other clips see which one served or took a
// frame.

#include "clips/ClipFactory.h"
#include "clips/RasterClip.h"
#include "raster/PixelTypes.h"
#include "raster/Raster.h"
#include "raster/RasterType.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class FootageClip : public RasterClip
{
public:
    // Frames first..last, each read as the grey `value`; a template of
    // width x height pixels of the pixel type when width > 0.
    FootageClip(const std::string& word, int first, int last, float value, int width = 8, int height = 6,
                int pixelType = Pix::AF_)
        : RasterClip(templateOf(width, height, pixelType).get(), word + " footage"), word_(word), value_(value)
    {
        setFrameRange(first, last);
        for (int f = first; f <= last; ++f)
            frames_.insert(f);
    }

    FootageClip* clone() const override { return new FootageClip(*this); }

    // A clip read from XML holds every frame of the range it read.
    bool buildFromXML(const XMLElement& element) override
    {
        RasterClip::buildFromXML(element);
        frames_.clear();
        for (int f = startFrame_; f <= endFrame_; ++f)
            frames_.insert(f);
        return true;
    }

    // Lets the clip factory build "MovieRasterClip" elements as footage
    // clips, so that clips made of footage read back from XML.
    static void letFactoryBuildMovies()
    {
        ClipFactory::registerKind("MovieRasterClip",
                                  []() -> RasterClip* { return new FootageClip("MovieRasterClip", 0, -1, 0.0f, 0); });
    }
    const std::string& typeName() const override { return word_; }

    bool frameValid(int frame) const override { return frames_.count(frame) > 0; }
    bool empty() const override { return frames_.empty(); }

    bool readRaster(int frame, Raster& raster, int) override
    {
        ++reads;
        if (!frameValid(frame) || failReads)
            return false;
        raster.fill(value_);
        return true;
    }

    bool writeRaster(int frame, const Raster& raster, int, const AttributeMap&) override
    {
        const Extents& e = raster.extents();
        written.push_back({frame, e.x1 - e.x0 + 1, firstValue(raster)});
        frames_.insert(frame);
        extendFrameRange(frame);
        return writeResult;
    }

    bool reserveFrames(int first, int last) override
    {
        reserved.push_back({first, last});
        for (int f = first; f <= last; ++f)
            extendFrameRange(f);
        return reserveResult;
    }

    bool removeFrames(int first, int last) override
    {
        removed.push_back({first, last});
        for (int f = first; f <= last; ++f)
            frames_.erase(f);
        return true;
    }

    void refresh() override { ++refreshes; }
    void sync() override { ++syncs; }

    int64_t accessTime(int frame) const override { return timeOf(accessTimes, frame); }
    int64_t createTime(int frame) const override { return timeOf(createTimes, frame); }
    int64_t modifyTime(int frame) const override { return timeOf(modifyTimes, frame); }

    // Drops a frame from what the clip holds; its range stays.
    void forget(int frame) { frames_.erase(frame); }
    float value() const { return value_; }

    struct Write
    {
        int frame;
        int width;
        float value;
    };
    std::vector<Write> written;
    std::vector<std::pair<int, int>> reserved;
    std::vector<std::pair<int, int>> removed;
    std::map<int, int64_t> accessTimes;
    std::map<int, int64_t> createTimes;
    std::map<int, int64_t> modifyTimes;
    int reads = 0;
    int refreshes = 0;
    int syncs = 0;
    bool failReads = false;
    bool writeResult = true;
    bool reserveResult = true;

    // The first channel of the first pixel of a float raster; -1 otherwise.
    static float firstValue(const Raster& raster)
    {
        if (!raster.data() || raster.pixelType() != Pix::AF_)
            return -1.0f;
        return *reinterpret_cast<const float*>(raster.data());
    }

private:
    static std::unique_ptr<Raster> templateOf(int width, int height, int pixelType)
    {
        if (width <= 0)
            return nullptr;
        return std::unique_ptr<Raster>(createRaster("footage", pixelType, 0, width - 1, 0, height - 1, false));
    }

    static int64_t timeOf(const std::map<int, int64_t>& times, int frame)
    {
        const auto it = times.find(frame);
        return it == times.end() ? 0 : it->second;
    }

    std::string word_;
    float value_;
    std::set<int> frames_;
};
