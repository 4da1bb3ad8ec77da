#pragma once

#include "clips/ClipDescription.h"
#include "clips/RasterClip.h"
#include "geometry/types/Extents.h"

#include <cstdint>
#include <string>
#include <vector>

class MultiTrackVirtualRasterClip;
class Raster;
class XMLElement;

// A generated filler clip: every frame is a flat colour or grey noise, made
// on demand from the generator's name. Slugs fill gaps on the tracks of a
// sequence, so they follow the picture format of the clips around them:
// they offer the same clip sources as other clips (full size and the proxy
// sizes of the project's clip template), and in a sequence the template of
// the current source takes the size of the nearest real clip beside the slug
// on its track.
//
// Noise is drawn from a generator of our own seeded with the frame number,
// so a frame read into the same window always gives the same picture, on
// any thread.
class SlugRasterClip : public RasterClip
{
public:
    // One proxy size of the project's clip template: its name and inclusive
    // window.
    struct ProxySize
    {
        std::string name;
        Extents window;
    };
    // The project's proxy sizes, in order. The project store sits above the
    // clip model and installs it while a project is open; without it a slug
    // has its full-size source only.
    using ProxySizesSource = std::vector<ProxySize> (*)();
    static void setProxySizesSource(ProxySizesSource source);
    // The installed source's sizes whose window is an image (a window that
    // is none would give negative or wrapped sizes); empty without a source.
    // Slugs and transitions both take their proxy sizes from here.
    static std::vector<ProxySize> proxySizes();

    // No template, no name, no generator, no sources: for the factory,
    // before buildFromXML.
    SlugRasterClip();
    // Frames 0 to frameCount - 1 of the generator.
    SlugRasterClip(const Raster* rasterTemplate, int frameCount, const std::string& generator,
                   const std::string& name);
    // The sources are rebuilt, not copied; the copy has no saved sources.
    SlugRasterClip(const SlugRasterClip& other);
    SlugRasterClip& operator=(const SlugRasterClip&) = delete;
    ~SlugRasterClip() override;

    static const std::string& typeWord();
    static bool isType(const Clip* clip);
    // An empty slug for the clip factory to fill from its element.
    static RasterClip* makeForFactory();
    // "black", "white", "red", "green", "blue", "random", in that order; the
    // list is emptied first.
    static void getGenerators(std::vector<std::string>& generators);

    const std::string& generator() const { return generator_; }
    // The time line's undo restores the text as it was; the sources stay.
    void setGenerator(const std::string& generator) { generator_ = generator; }

    // Joins a sequence (null: none): takes its frame rate and rebuilds the
    // sources. Nothing when it is the sequence already set.
    void setSequence(MultiTrackVirtualRasterClip* sequence);
    MultiTrackVirtualRasterClip* sequence() const { return sequence_; }
    // The id of the sequence entry that shows the slug; nil until found.
    UniqueId entryId() const { return entryId_; }

    bool buildFromXML(const XMLElement& element) override;
    SlugRasterClip* clone() const override;
    const std::string& typeName() const override;
    bool frameValid(int frame) const override;
    XMLElement* getXML() const override;
    // The template of the current source, following the neighbouring clip
    // in a sequence; the clip's own template when it has no sources.
    Raster* getRasterTemplate() const override;
    int numClipSources() const override;
    int getClipDescriptions(std::vector<ClipDescription>& descriptions) const override;
    // The first source whose description matches becomes current.
    bool setClipSource(const ClipDescription& description) override;
    // As setClipSource, saving the current source first; nothing is saved
    // when no source matches.
    bool pushClipSource(const ClipDescription& description) override;
    bool popClipSource() override;
    ClipDescription getCurrentClipDescription() const override;
    // Any frame, in or out of the range; the flags are not looked at. An
    // unknown generator draws the invalid-type picture. Always true.
    bool readRaster(int frame, Raster& raster, int flags) override;
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;

private:
    void rebuildSources();
    void clearSources();
    void followNeighbour() const;
    RasterClip* neighbourClip() const;

    MultiTrackVirtualRasterClip* sequence_ = nullptr;
    // Found lazily by the template query, hence mutable.
    mutable UniqueId entryId_;
    std::string generator_;
    uint32_t currentSource_ = 0;
    // Owned; replaced by the template query when the neighbour's size
    // differs.
    mutable std::vector<Raster*> sourceTemplates_;
    std::vector<ClipDescription> clipDescriptions_;
    std::vector<uint32_t> sourceHistory_;
};

// Drops every cached frame of the clip, on every layer and over its whole
// range, from the process-wide raster cache. The sequence calls it for its
// slugs when their picture changes.
void flushCachedFrames(const RasterClip* clip);
