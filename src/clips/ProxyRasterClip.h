#pragma once

#include "clips/CompositeRasterClip.h"

#include <deque>
#include <string>
#include <vector>

// The same footage held at several sizes: one master at full size and any
// number of smaller proxies, largest first. One source is current and serves
// the frames; readers choose a size by its description, permanently
// (setClipSource) or around one read (pushClipSource, popClipSource).
// Writing a frame into a clip with a master writes a scaled copy into every
// other source, so proxies never show stale pictures. Layers, clip data, the
// effect tree, timecode, frame rate and region of interest belong to source
// 0, the master when there is one.
//
// Without sources the clip answers as an empty clip (false, 0, null, empty
// lists, the missing-media picture) and never indexes the empty list.
class ProxyRasterClip : public CompositeRasterClip
{
public:
    explicit ProxyRasterClip(const std::string& name = std::string());
    // Every source cloned; source 0 is current, the history empty.
    ProxyRasterClip(const ProxyRasterClip& other);
    // The history stays: a pop after it drops an index that names nothing.
    ProxyRasterClip& operator=(const ProxyRasterClip& other);
    ~ProxyRasterClip() override;

    ProxyRasterClip* clone() const override;
    const std::string& typeName() const override;
    static bool isType(const Clip* clip);

    // The element RasterClip writes with "clipSources" appended last.
    XMLElement* getXML() const override;
    // Reads the clip, then builds each "clipSources" child through the clip
    // factory and adds it with its own attributes and master information: a
    // proxy listed before its master is refused and not kept, and so is a
    // child no kind builds.
    bool buildFromXML(const XMLElement& element) override;

    bool frameValid(int frame) const override;
    // The clip's own id or any source's own id.
    bool usesClip(const UniqueId& id) const override;

    bool valid() const override;
    bool empty() const override;
    Raster* rasterTemplate(int frame) const override;
    Raster* getRasterTemplate() const override;
    int pixelType() const override;
    float getPixelAspect() const override;
    void setPixelAspect(float aspect) override;
    // True only when every source takes the name.
    bool setFileName(const SequenceFileName& name) override;

    // A master (attribute bit 1) goes first and only one is allowed; a proxy
    // naming a master must name source 0, which must be one. Ratios both
    // below 0 are computed from the templates. Attributes above 0 are added
    // to the clip's own. The source goes where findInsertionPosition says.
    bool addClipSource(RasterClip* clip, int attributes, const UniqueId& master, float xRatio,
                       float yRatio) override;
    // The current source follows the sources it was pointing at; removing
    // it makes source 0 current.
    bool removeClipSource(int index) override;
    int numClipSources() const override;
    int getClipDescriptions(std::vector<ClipDescription>& descriptions) const override;
    // The first source matching every field becomes current.
    bool setClipSource(const ClipDescription& description) override;
    bool pushClipSource(const ClipDescription& description) override;
    bool popClipSource() override;
    RasterClip* getClipSource(int index) override;
    RasterClip* getCurrentClipSource(int frame) override;
    RasterClip* getFrameSource(int frame) override;
    using RasterClip::getCurrentClipSource;
    using RasterClip::getFrameSource;
    ClipDescription getCurrentClipDescription() const override;
    void fillFrameMap(ClipFrameMap& map, int first, int last) override;

    void refresh() override;
    void sync() override;
    bool reserveFrames(int first, int last) override;
    // The range stays: the sources keep their storage.
    bool removeFrames(int first, int last) override;
    bool readRaster(int frame, Raster& raster, int flags) override;
    // With a master, every other source gets the frame scaled to its size.
    bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes) override;
    int64_t accessTime(int frame) const override;
    int64_t createTime(int frame) const override;
    int64_t modifyTime(int frame) const override;
    ImportExportInfo getImportExportInfo() const override;
    void setImportExportInfo(const ImportExportInfo& info) override;

    // Rebuilds every other source over first..last from the current source,
    // or from the first source matching the description. False when no such
    // source exists or a frame fails to read (that frame is skipped).
    virtual bool updateClipSources(int first, int last, const ClipDescription* description);

    // Where a new source goes; -1 when it may not be added (a second master).
    int findInsertionPosition(const RasterClip* clip) const;

    int currentClipSource() const { return current_; }

    // Matches anything: -1 attributes and size, ratios -1.
    static ClipDescription emptyDescription();

private:
    const std::vector<RasterClip*>& parts() const override { return sources_; }
    RasterClip* current() const;
    int matchingSource(const ClipDescription& description) const;
    void cloneSourcesOf(const ProxyRasterClip& other);
    void deleteSources();

    std::vector<RasterClip*> sources_;
    int32_t current_ = -1;
    std::deque<int32_t> history_;
    // Set while a project file's sources are added: they come in list order,
    // so a source equal in size and depth to one before it goes after it.
    // Otherwise each save and load would swap such sources.
    bool keepingFileOrder_ = false;
};
