#pragma once

#include "clips/ClipDescription.h"
#include "clips/RasterClip.h"
#include "clips/SlugRasterClip.h"

#include <cstdint>
#include <string>
#include <vector>

class MovieRasterClip;
class MultiTrackVirtualRasterClip;
class Raster;
class XMLElement;

// The clip between two edits of a sequence track that shows the change from
// the clip before it to the clip after it. It has no footage: each frame is
// composed from the two neighbours by TransitionRenderer. It keeps three
// working rasters (from, to and output) for every size the time line may
// play at: full size and each proxy size of the project. A pre-rendered
// movie (the offline render, two files) may replace the rendering at full
// size.
class TransitionRasterClip : public RasterClip
{
public:
    // No name, no template, no sizes: for the factory, before buildFromXML.
    TransitionRasterClip();
    // Frames 0 to length - 1 of the given transition type.
    TransitionRasterClip(const Raster* rasterTemplate, int length, const std::string& type, const std::string& name);
    // Sequence, entry, type and switches are copied; the offline render is
    // not (a copy must never delete the other's files).
    TransitionRasterClip(const TransitionRasterClip& other);
    TransitionRasterClip& operator=(const TransitionRasterClip&) = delete;
    ~TransitionRasterClip() override;

    static const std::string& typeWord();
    static bool isType(const Clip* clip);
    static RasterClip* makeForFactory();
    // The types offered to the user, in menu order; the list is emptied
    // first.
    static void transitionTypes(std::vector<std::string>& types);

    // While off, destroying a transition keeps its offline render on disk:
    // the project's close step turns it off around deleting its clips.
    static void setDeleteOfflineRenders(bool on);
    static bool deleteOfflineRenders();

    const std::string& type() const { return type_; }
    void setType(const std::string& type) { type_ = type; }

    // Takes the sequence's frame rate and rebuilds the sizes; nothing when
    // it is the sequence already set.
    void setSequence(MultiTrackVirtualRasterClip* sequence);
    MultiTrackVirtualRasterClip* sequence() const { return sequence_; }
    UniqueId entryId() const { return entryId_; }

    bool hasOfflineRender() const { return offlinePresent_; }
    const std::string& offlineFile1() const { return offlineFile1_; }
    const std::string& offlineFile2() const { return offlineFile2_; }
    // Detaches the offline render and deletes its files (only those inside
    // the project's folders), then drops the clip's cached frames.
    void clearOfflineRender();

    // The neighbours on the transition's track; null when missing.
    RasterClip* fromClip() const;
    RasterClip* toClip() const;

    bool optimised() const { return optimised_; }
    bool sourceIndicator() const { return sourceIndicator_; }
    uint32_t currentSize() const { return current_; }

    bool buildFromXML(const XMLElement& element) override;
    TransitionRasterClip* clone() const override;
    const std::string& typeName() const override;
    bool frameValid(int frame) const override;
    XMLElement* getXML() const override;
    // The output raster of the current size, taking the extents of the
    // nearest real neighbour's template.
    Raster* getRasterTemplate() const override;
    int numClipSources() const override;
    int getClipDescriptions(std::vector<ClipDescription>& descriptions) const override;
    ClipDescription getCurrentClipDescription() const override;
    // The neighbours follow the chosen size.
    bool setClipSource(const ClipDescription& description) override;
    bool pushClipSource(const ClipDescription& description) override;
    bool popClipSource() override;
    // Always true: what cannot be made shows as an error picture.
    bool readRaster(int frame, Raster& raster, int flags) override;
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;

private:
    void rebuildSizes();
    void clearSizes();
    void findEntry() const;
    RasterClip* neighbour(bool before) const;
    bool matchingSize(const ClipDescription& description, uint32_t& index) const;
    void readSide(bool before, int frame, int flags);
    void deleteOfflineFile(const std::string& stored) const;

    MultiTrackVirtualRasterClip* sequence_ = nullptr;
    // Looked up lazily by the const neighbour queries.
    mutable UniqueId entryId_;
    std::string type_;
    mutable std::vector<Raster*> from_;
    mutable std::vector<Raster*> to_;
    mutable std::vector<Raster*> output_;
    std::vector<ClipDescription> sizes_;
    uint32_t current_ = 0;
    std::vector<uint32_t> history_;
    bool optimised_ = true;
    bool sourceIndicator_ = false;
    bool offlinePresent_ = false;
    // Both files named but the first did not open: kept for a later load.
    bool offlineUnopened_ = false;
    std::string offlineFile1_;
    std::string offlineFile2_;
    MovieRasterClip* offlineClip_ = nullptr;
};
