#pragma once

#include "clips/RasterClip.h"

#include <vector>

// A raster clip made of whole clips (a proxy clip's sources, a versioned
// clip's versions) whose layer family lives in its first part: layers, clip
// data, the effect tree and the current layer are that clip's, so they stay
// whatever part serves the frames. Without parts the clip holds no layers:
// queries answer as for a clip without effect tree and changes are refused.
class CompositeRasterClip : public RasterClip
{
public:
    using RasterClip::RasterClip;

    // Every part takes the range too.
    void setFrameRange(int start, int end) override;

    // Timing, codes and source information are the first part's; without
    // parts, the clip's own.
    void setFrameRate(float rate) override;
    float frameRate() const override;
    void setDropFrame(bool dropFrame) override;
    bool dropFrame() const override;
    Timecode timecodeAt(int frame, bool fromMedia) const override;
    EdgeCode edgecodeAt(int frame, bool fromMedia) const override;
    bool hasEmptyEffectTree() const override;
    void setSourceMaterial(const std::string& path) override;
    std::string getSourceMaterial() const override;
    AttributeMap getSourceAttributes(int frame) const override;
    void setSourceAttributes(const AttributeMap& attributes) override;
    IntRectangle getROI(int frame, const UniqueId& layerId) const override;

    using RasterClip::countClipData;
    using RasterClip::getClipData;
    using RasterClip::setClipData;
    using RasterClip::removeClipData;
    using RasterClip::currentMetaDataLayer;
    using RasterClip::currentMetaDataLayerId;
    using RasterClip::currentMetaDataIdString;
    using RasterClip::setCurrentMetaDataLayerId;
    using RasterClip::countMetaData;
    using RasterClip::getMetaData;
    using RasterClip::getMetaDataIndex;
    using RasterClip::setMetaData;
    using RasterClip::pruneMetaData;
    using RasterClip::previousMetaDataLayerId;
    using RasterClip::currentMetaDataLayerUpdated;
    using RasterClip::metaDataLayerUpdated;
    using RasterClip::getMetaDataName;
    using RasterClip::insertMetaData;
    using RasterClip::removeMetaData;
    using RasterClip::metaDataWarpsRaster;
    using RasterClip::metaDataWarpMap;
    using RasterClip::metaDataUnWarpMap;
    int countClipData() const override;
    MetaData* getClipData(const UniqueId& id) const override;
    MetaData* getClipData(int index) const override;
    MetaData* getClipData(const std::string& typeString) const override;
    bool setClipData(const MetaData& layer) override;
    bool removeClipData(const std::string& typeString, bool removeFrames) override;
    EffectTree* getEffectTree() const override;
    // The first part takes the tree over; without parts it is deleted.
    void setEffectTree(EffectTree* tree) override;
    int currentMetaDataLayer() const override;
    // The first part's own id is answered as this clip's, and this clip's
    // own id is passed on as the first part's.
    UniqueId currentMetaDataLayerId() const override;
    std::string currentMetaDataIdString() const override;
    bool setCurrentMetaDataLayerId(const UniqueId& id) override;
    int countMetaData() const override;
    MetaData* getMetaData(int index) const override;
    MetaData* getMetaData(const UniqueId& id) const override;
    int getMetaDataIndex(const UniqueId& id) const override;
    bool setMetaData(const MetaData& layer) override;
    bool pruneMetaData(const std::string& keepOnTop) override;
    // Translated like currentMetaDataLayerId.
    UniqueId previousMetaDataLayerId() const override;
    UniqueId previousMetaDataLayerId(const UniqueId& layerId) const override;
    void currentMetaDataLayerUpdated(int first, int last) override;
    void metaDataLayerUpdated(const UniqueId& layerId, int first, int last) override;
    MetaData* getMetaData(const std::string& typeString) const override;
    std::string getMetaDataName(const UniqueId& id) const override;
    bool insertMetaData(const MetaData& layer) override;
    bool removeMetaData(const std::string& typeString, bool removeFrames) override;
    bool metaDataWarpsRaster(const UniqueId& from, const UniqueId& to, int mode) const override;
    void metaDataWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode) override;
    void metaDataUnWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode) override;
    bool applyMetaData(int frame, Raster& raster, int flags, const UniqueId& layerId) override;
    MetaData* getTrackingTreeClipData(int kind) const override;

protected:
    CompositeRasterClip(const CompositeRasterClip& other) = default;
    CompositeRasterClip& operator=(const CompositeRasterClip& other) = default;

    // The parts, in order; the first holds the layers.
    virtual const std::vector<RasterClip*>& parts() const = 0;
    RasterClip* first() const { return parts().empty() ? nullptr : parts().front(); }
    // The clip's range as the union of its parts' ranges, set directly: it
    // only summarises them, and going through setFrameRange would move the
    // timecode and pass the range down to them.
    void refreshRange();
};
