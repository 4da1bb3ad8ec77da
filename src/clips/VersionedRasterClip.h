#pragma once

#include "clips/CompositeRasterClip.h"

#include <deque>
#include <string>
#include <vector>

// Several versions of the same footage shown as one clip. Each version is a
// whole clip (a proxy or movie clip); a later version may replace only some
// frames, and a frame comes from the newest version, up to the current one,
// that holds it. Frames are written into the last version. The layers, clip
// data, effect tree and region of interest live in version 0: the versioned
// clip forwards that whole family to it, so the cache and tracking work keep
// their layers whatever version is shown.
//
// A versioned clip is always given its first version when it is made;
// without versions it answers as an empty clip (false, 0, null, empty lists,
// the missing-media picture) and never indexes the empty list.
class VersionedRasterClip : public CompositeRasterClip
{
public:
    explicit VersionedRasterClip(const std::string& name = std::string());
    // Takes the clip over as version 0 and copies its template.
    VersionedRasterClip(RasterClip* clip, const std::string& name);
    // Every version cloned; the last one is current, the history empty.
    VersionedRasterClip(const VersionedRasterClip& other);
    // The history stays: a pop after it drops an index that names nothing.
    VersionedRasterClip& operator=(const VersionedRasterClip& other);
    ~VersionedRasterClip() override;

    VersionedRasterClip* clone() const override;
    const std::string& typeName() const override;
    static bool isType(const Clip* clip);

    // The element RasterClip writes with "clipVersions" appended last.
    XMLElement* getXML() const override;
    // Reads the clip, then builds each "clipVersions" child through the clip
    // factory and appends it unchecked; a child no kind builds is skipped.
    // The last version becomes current; the history stays.
    bool buildFromXML(const XMLElement& element) override;

    bool frameValid(int frame) const override;
    // The clip itself or any version's.
    bool usesClip(const UniqueId& id) const override;

    bool valid() const override;
    bool empty() const override;
    Raster* rasterTemplate(int frame) const override;
    Raster* getRasterTemplate() const override;
    int pixelType() const override;
    float getPixelAspect() const override;
    void setPixelAspect(float aspect) override;
    bool setFileName(const SequenceFileName& name) override;

    // Refused unless the clip matches version 0 (type word, number and types
    // of sources); the new version becomes current.
    bool addClipVersion(RasterClip* clip) override;
    int numClipVersions() const override;
    bool setCurrentClipVersion(int index) override;
    // -1 selects the last version.
    bool pushClipVersion(int index) override;
    // A saved index that is no longer valid is dropped and answers false.
    bool popClipVersion() override;
    // The newest version up to the current one that holds the frame; -1.
    int findClipVersion(int frame) const override;
    // -1 is the last version; null out of range.
    RasterClip* getClipVersion(int index) override;
    int numClipSources() const override;
    int getClipDescriptions(std::vector<ClipDescription>& descriptions) const override;
    // Passed to every version: a reader picks one size for all of them.
    bool pushClipSource(const ClipDescription& description) override;
    bool popClipSource() override;
    // Versions are reached through getClipVersion: always null.
    RasterClip* getClipSource(int index) override;
    RasterClip* getCurrentClipSource(int frame) override;
    RasterClip* getFrameSource(int frame) override;
    RasterClip* getCurrentClipSource(int frame, int* sourceFrame) override;
    RasterClip* getFrameSource(int frame, int* sourceFrame) override;
    ClipDescription getCurrentClipDescription() const override;
    // One entry per run of frames served by the same version.
    void fillFrameMap(ClipFrameMap& map, int first, int last) override;

    void refresh() override;
    void sync() override;
    bool reserveFrames(int first, int last) override;
    // Frames are never taken out of older versions.
    bool removeFrames(int first, int last) override;
    bool readRaster(int frame, Raster& raster, int flags) override;
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;
    // Version 0's time, then the later versions up to the current one that
    // hold the frame: the latest access and modification, the earliest
    // creation.
    int64_t accessTime(int frame) const override;
    int64_t createTime(int frame) const override;
    int64_t modifyTime(int frame) const override;
    ImportExportInfo getImportExportInfo() const override;
    void setImportExportInfo(const ImportExportInfo& info) override;

    // Rebuilding sizes from one another is the proxy clip's: always false.
    virtual bool updateClipSources(int first, int last, const ClipDescription* description);

    int currentClipVersion() const { return current_; }

private:
    const std::vector<RasterClip*>& parts() const override { return versions_; }
    RasterClip* last() const { return versions_.empty() ? nullptr : versions_.back(); }
    RasterClip* currentVersion() const;
    RasterClip* foundVersion(int frame) const;
    void cloneVersionsOf(const VersionedRasterClip& other);
    void deleteVersions();
    int64_t combinedTime(int frame, int64_t (RasterClip::*time)(int) const, bool earliest) const;

    std::vector<RasterClip*> versions_;
    int32_t current_ = 0;
    std::deque<int32_t> history_;
};
