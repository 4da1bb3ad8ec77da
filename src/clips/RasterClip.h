#pragma once

#include "clips/Clip.h"
#include "clips/ClipDescription.h"
#include "geometry/Camera.h"
#include "geometry/types/IntRectangle.h"
#include "nodes/tracking/engine/TrackClip.h"
#include "utils/SequenceFileName.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ClipFrameMap;
class ColourLUT;
class EffectTree;
class MetaData;
class Raster;
class XMLElement;
struct WarpMap;

// A clip whose frames are images. Beside the timing of Clip it carries the
// raster template (the frames' name, extents, pixel type and pixel aspect,
// without pixels), a colour look-up table, the clip-data layers (one per type
// word), at most one effect tree of stacked layers with a current layer, and
// the bookkeeping records of media administration, import and export,
// pre-processing and undelete. Kinds override what differs; the frame-taking
// overloads forward to their twins unless a kind assembles frames from
// other clips. Every setter stores its own copy, except setEffectTree and
// moveParameters, which take objects over.
//
// A clip may also stand for another (a node's clip for the project's footage
// clip): the source clip, which it does not own, then keys the clip's tracks.
class RasterClip : public Clip, public TrackClip
{
public:
    using AttributeMap = std::map<std::string, std::string>;

    // Dates and statuses of the clip's import and export, stored unchanged.
    struct ImportExportInfo
    {
        std::string importStartDate;
        std::string importFinishDate;
        int32_t importStatus = 0;
        std::string exportStartDate;
        std::string exportFinishDate;
        int32_t exportStatus = 0;
    };

    // Values the clip administration panel has applied to the clip.
    struct MediaAdminHistory
    {
        std::vector<float> frameRates;
        std::vector<float> pixelAspects;
        std::vector<int32_t> colourSpaces;
        std::vector<int32_t> deinterlaceModes;
        std::vector<int32_t> defectMaps;
        std::vector<Camera::Preset> cameraPresets;

        void clear();
        // The "lists" element, all six lists written even when empty.
        XMLElement* getXML() const;
        // Appends what a "lists" element holds; anything else is ignored.
        bool setXML(const XMLElement* element);
    };

    // The clip's pre-processing renders (name, file name) and the file name
    // kept beside them.
    struct PreProcInfo
    {
        std::vector<std::pair<std::string, std::string>> renders;
        std::string origFilename;
        void clear()
        {
            renders.clear();
            origFilename.clear();
        }
        void addRender(const std::string& name, const std::string& fileName) { renders.emplace_back(name, fileName); }

        // The "renders" element.
        XMLElement* getXML() const;
        // Empties the record, then reads a "renders" element.
        bool setXML(const XMLElement* element);
    };

    // Where the clip was before it went to the trash.
    struct UndeleteInfo
    {
        std::string scene;
        UniqueId exportList;

        // The "info" element.
        XMLElement* getXML() const;
        // Resets the record, then reads the "info" child of the element.
        bool setXML(const XMLElement* element);
    };

    // The tracking trees a clip holds as clip data.
    enum TrackingTreeKind : int
    {
        CAMERA_TREE_ = 0,
        DEPTH_TREE_ = 1,
        RENDER_TREE_ = 2,
        UNSET_ = 3,
        DEFAULT_TREE_ = 4
    };

    // The project sits above the clip model: while one is open it answers
    // these. Without it a clip without template has square pixels and no
    // clip has effective user attributes.
    using DefaultPixelAspectSource = float (*)();
    // Whether the project knows the clip (trash included); when it does,
    // defaults receives the positions of the default user attributes.
    using UserAttributeDefaultsSource = bool (*)(const UniqueId& clipId, std::vector<int32_t>& defaults);
    static void setDefaultPixelAspectSource(DefaultPixelAspectSource source);
    static void setUserAttributeDefaultsSource(UserAttributeDefaultsSource source);
    static float defaultPixelAspect();
    // The project turns file names into project-relative ones ("./...")
    // for writing while its relative-file-name option is on, and such names
    // back into absolute ones for reading. Without it names stay as stored.
    using FileNameConverter = std::string (*)(const std::string& path);
    static void setFileNameConverters(FileNameConverter makeRelative, FileNameConverter makeAbsolute);

    // A new clip of the kind the element's "type" names, which has read the
    // element; null for no element, another name, no type or a kind the
    // factory does not make. The caller owns it.
    static RasterClip* createFromXML(const XMLElement* element);

    // With a template, the clip keeps a copy of its description (no pixels).
    explicit RasterClip(const Raster* rasterTemplate = nullptr, const std::string& name = std::string(),
                        int attributes = 0);
    // Same id, layer ids and current layer; a new instance id.
    RasterClip(const RasterClip& other);
    RasterClip& operator=(const RasterClip& other);
    ~RasterClip() override;

    // The clip itself stays current across a change of id.
    void createNewId() override;
    void setId(const UniqueId& id) override;
    void setIdFromString(const std::string& text) override;

    // Reads the element into this clip. Missing children fall back to
    // defaults; damaged ones are repaired and reported on stderr with
    // "Warning: ". Never fails.
    bool buildFromXML(const XMLElement& element) override;
    // The "clip" element, owned by the caller; kinds append their children.
    XMLElement* getXML() const override;
    RasterClip* clone() const override;
    const std::string& typeName() const override;
    static bool isType(const Clip* clip);
    bool frameValid(int frame) const override;

    // The name, followed by the current layer's place in its stack while a
    // layer other than the clip itself is current.
    virtual std::string getDisplayName() const;
    // True when the clip has a tree whose stacks hold no layer.
    virtual bool hasEmptyEffectTree() const;
    // Bytes of one frame of the raster's size and type.
    virtual bool rasterMemorySize(const Raster& raster, int& bytes) const;
    // Takes over a fresh copy of the other clip: its id, timing, LUT, layers,
    // tree, current layer and records; then deletes it.
    virtual bool moveParameters(RasterClip* other);
    virtual bool valid() const;
    virtual bool empty() const;
    // Megabytes that the clip's valid frames take at the template's size.
    virtual bool getMemoryUsage(float& megabytes) const;

    // A new raster with the template's description and no pixels, owned by
    // the caller; null without template.
    virtual Raster* rasterTemplate(int frame) const;
    // Stores a copy of the raster (its pixels too when it holds any) and
    // returns it.
    virtual Raster* setRasterTemplate(const Raster& raster);
    // The template itself, may be null.
    virtual Raster* getRasterTemplate() const;
    bool hasRasterTemplate() const { return rasterTemplate_ != nullptr; }
    // The template's pixel type; ANY (0) without template.
    virtual int pixelType() const;
    virtual SequenceFileName getFileName() const;
    virtual float getPixelAspect() const;
    // Also registers an unlisted ratio as "Custom (<ratio>)".
    virtual void setPixelAspect(float aspect);
    virtual void setSourceMaterial(const std::string& path);
    virtual std::string getSourceMaterial() const;
    virtual bool setFileName(const SequenceFileName& name);
    virtual AttributeMap getSourceAttributes(int frame) const;
    virtual void setSourceAttributes(const AttributeMap& attributes);

    virtual ColourLUT* getColourLUT(int frame) const;
    virtual ColourLUT* getColourLUT() const;
    virtual bool setColourLUT(int frame, const ColourLUT* lut);
    virtual bool setColourLUT(const ColourLUT* lut);
    virtual ColourLUT* getDefaultLUT(int frame) const;
    virtual ColourLUT* getDefaultLUT() const;
    virtual bool setDefaultLUT(int frame, const ColourLUT* lut);
    virtual bool setDefaultLUT(const ColourLUT* lut);

    // Clip data: the global layers, bottom first.
    virtual int countClipData(int frame) const;
    virtual int countClipData() const;
    virtual MetaData* getClipData(int frame, const std::string& typeString) const;
    virtual MetaData* getClipData(int frame, int index) const;
    virtual MetaData* getClipData(const UniqueId& id) const;
    virtual MetaData* getClipData(int index) const;
    virtual MetaData* getClipData(const std::string& typeString) const;
    virtual bool setClipData(int frame, const MetaData& layer);
    // Stores a copy; it replaces a layer of the same type word in place.
    virtual bool setClipData(const MetaData& layer);
    virtual bool removeClipData(int frame, const std::string& typeString, bool removeFrames);
    virtual bool removeClipData(const std::string& typeString, bool removeFrames);
    // Takes the layer over, placed as setClipData places a copy; a layer of
    // the same type word that the clip held is deleted. Null is ignored.
    void addClipData(MetaData* layer);

    virtual EffectTree* getEffectTree() const;
    // Takes the tree over; a tree held before is not deleted (the caller
    // must have taken it away).
    virtual void setEffectTree(EffectTree* tree);

    // The current layer: its position in its stack, -1 for the clip itself
    // (or a layer no stack holds), -2 without effect tree.
    virtual int currentMetaDataLayer(int frame) const;
    virtual int currentMetaDataLayer() const;
    virtual UniqueId currentMetaDataLayerId(int frame) const;
    virtual UniqueId currentMetaDataLayerId() const;
    // The layer beneath the current one (or the given one) in its stack,
    // the clip's own id at the bottom; nil when the clip itself is asked.
    virtual UniqueId previousMetaDataLayerId(int frame) const;
    virtual UniqueId previousMetaDataLayerId() const;
    virtual UniqueId previousMetaDataLayerId(const UniqueId& layerId) const;
    virtual std::string currentMetaDataIdString(int frame) const;
    virtual std::string currentMetaDataIdString() const;
    // Accepts the clip's own id or a layer some stack holds.
    virtual bool setCurrentMetaDataLayerId(int frame, const UniqueId& id);
    virtual bool setCurrentMetaDataLayerId(const UniqueId& id);
    // The current layer (the bottom one while the clip itself is current)
    // changed over first..last.
    virtual void currentMetaDataLayerUpdated(int frame, int first, int last);
    virtual void currentMetaDataLayerUpdated(int first, int last);
    // Marks the frames changed on the layer and every layer above it; the
    // clip's whole range when last < first.
    virtual void metaDataLayerUpdated(int frame, const UniqueId& layerId, int first, int last);
    virtual void metaDataLayerUpdated(const UniqueId& layerId, int first, int last);
    virtual int countMetaData(int frame) const;
    virtual int countMetaData() const;
    virtual MetaData* getMetaData(int frame, int index) const;
    virtual MetaData* getMetaData(int index) const;
    virtual MetaData* getMetaData(const UniqueId& id) const;
    virtual MetaData* getMetaData(int frame, const std::string& typeString) const;
    // The current layer when its type word is typeString.
    virtual MetaData* getMetaData(const std::string& typeString) const;
    // A layer's position in its stack; -1 for the clip's own id, -3 without
    // effect tree.
    virtual int getMetaDataIndex(int frame, const UniqueId& id) const;
    virtual int getMetaDataIndex(const UniqueId& id) const;
    // "[ position ] layer name" for a stack layer, "display name [Global]"
    // for a global one; empty when no stack holds it.
    virtual std::string getMetaDataName(int frame, const UniqueId& id) const;
    virtual std::string getMetaDataName(const UniqueId& id) const;
    // Adds a copy to the current stack (making a tree first) and makes it
    // the current layer.
    virtual bool setMetaData(int frame, const MetaData& layer);
    virtual bool setMetaData(const MetaData& layer);
    // Adds a copy directly above the current layer (at the bottom while the
    // clip itself is current) and makes it current.
    virtual bool insertMetaData(int frame, const MetaData& layer);
    virtual bool insertMetaData(const MetaData& layer);
    // Removes the current layer when its type word is typeString; the layer
    // below it (else above, else the clip) becomes current either way.
    virtual bool removeMetaData(int frame, const std::string& typeString, bool removeFrames);
    virtual bool removeMetaData(const std::string& typeString, bool removeFrames);
    // Deletes the current stack's prunable layers that the clip's mask,
    // tracker and flow layers do not reference, keeping a top layer of type
    // keepOnTop, and drops the cached frames above what remains. True when
    // anything went and layers remain.
    virtual bool pruneMetaData(int frame, const std::string& keepOnTop);
    virtual bool pruneMetaData(const std::string& keepOnTop);

    // The current stack's layers from `from` (nil: the top; the clip: the
    // bottom) up to `to` (nil: the top), walked top first.
    virtual bool metaDataWarpsRaster(int frame, const UniqueId& from, const UniqueId& to, int mode) const;
    virtual bool metaDataWarpsRaster(const UniqueId& from, const UniqueId& to, int mode) const;
    virtual void metaDataWarpMap(int frame, const UniqueId& from, const UniqueId& to, WarpMap& map, int mode);
    virtual void metaDataWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode);
    virtual void metaDataUnWarpMap(int frame, const UniqueId& from, const UniqueId& to, WarpMap& map, int mode);
    virtual void metaDataUnWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode);
    // Applies the current stack up to its top (or, with READ_BELOW_LAYER_,
    // up to the layer beneath layerId) through the frame reader.
    virtual bool applyMetaData(int frame, Raster& raster, int flags, const UniqueId& layerId);
    // The layers of every stack that hold cached frames.
    virtual void cachedMetaDataIds(std::vector<UniqueId>& ids) const;
    // The camera, depth or render tree layer of the clip data.
    virtual MetaData* getTrackingTreeClipData(int kind) const;

    virtual int getAttributes() const;
    virtual void setAttributes(int attributes);

    // Versions and sources: a plain clip is its own single version and
    // source.
    virtual int numClipVersions() const;
    virtual bool setCurrentClipVersion(int index);
    virtual bool pushClipVersion(int index);
    virtual bool popClipVersion();
    virtual int findClipVersion(int frame) const;
    virtual RasterClip* getClipVersion(int index);
    virtual bool removeClipSource(int index);
    virtual int numClipSources() const;
    virtual int getClipDescriptions(std::vector<ClipDescription>& descriptions) const;
    virtual bool setClipSource(const ClipDescription& description);
    virtual bool pushClipSource(const ClipDescription& description);
    virtual bool popClipSource();
    virtual RasterClip* getClipSource(int index);
    virtual RasterClip* getCurrentClipSource(int frame);
    virtual RasterClip* getFrameSource(int frame);
    virtual RasterClip* getCurrentClipSource(int frame, int* sourceFrame);
    virtual RasterClip* getFrameSource(int frame, int* sourceFrame);
    using Clip::getFrameRange;
    virtual void getFrameRange(int frame, int& first, int& last) const;
    // The attribute word, pixel type, template size and master ratios; the
    // size is unknown (-1) without template.
    virtual ClipDescription getCurrentClipDescription() const;
    // Empties the map and maps the clip's range, cut to first..last when
    // first <= last, onto the same frames of this clip.
    virtual void fillFrameMap(ClipFrameMap& map, int first, int last);

    virtual void refresh();
    virtual void sync();
    virtual bool reserveFrames(int first, int last);
    virtual bool removeFrames(int first, int last);
    // The clip's own read of a frame, without layers: fills raster (its
    // pixel type and window stay, allocated when it has no pixels) and
    // answers true; false when the clip has no image for the frame. The base
    // has none. Flags of the read manager pass through unchanged.
    virtual bool readRaster(int frame, Raster& raster, int flags);
    // The base stores nothing and succeeds.
    virtual bool writeRaster(int frame, const Raster& raster, int flags, const AttributeMap& attributes);
    // Reads the frame at the template's size and draws it centred into the
    // target by nearest-neighbour scaling.
    virtual bool readScaledRaster(int frame, Raster& target, bool keepAspect);
    virtual bool copyFrameFrom(int frame, RasterClip& other, int otherFrame);
    virtual bool writeScaledRaster(int frame, const Raster& source);
    virtual int64_t accessTime(int frame) const;
    virtual int64_t createTime(int frame) const;
    virtual int64_t modifyTime(int frame) const;
    // A layer's region of interest (nil: the current layer), cut to the
    // clip's; unset for a multi-track sequence.
    virtual IntRectangle getROI(int frame, const UniqueId& layerId) const;
    // Identifies this object, not the clip; never stored.
    virtual UniqueId getInstanceId() const;
    virtual ImportExportInfo getImportExportInfo() const;
    virtual void setImportExportInfo(const ImportExportInfo& info);
    virtual MediaAdminHistory getMediaAdminHistory() const;
    virtual void setMediaAdminHistory(const MediaAdminHistory& history);
    virtual PreProcInfo getPreProcInfo() const;
    virtual void setPreProcInfo(const PreProcInfo& info);
    virtual UniqueId getCutFrom() const;
    virtual void setCutFrom(const UniqueId& id);
    // False when the name is already listed.
    virtual bool addAutomation(const std::string& name);
    virtual bool removeAutomation(const std::string& name);
    virtual std::vector<std::string> getAutomations() const;

    void setMasterLabel(const UniqueId& master, float xRatio, float yRatio);
    void getMasterLabel(UniqueId& master, float& xRatio, float& yRatio) const;
    // Appends unless listed already.
    void addUserAttribute(int32_t index);
    // Nothing for a position past the end.
    void removeUserAttributeAt(int position);
    // The clip's own list; see userAttributes for the effective one.
    const std::vector<int32_t>& ownUserAttributes() const { return userAttributes_; }
    void setClearColour(double red, double green, double blue);
    void getClearColour(double& red, double& green, double& blue) const;
    const UndeleteInfo& getUndeleteInfo() const { return undeleteInfo_; }
    void setUndeleteInfo(const UndeleteInfo& info) { undeleteInfo_ = info; }

    // The clip this one stands for, or null.
    RasterClip* getSourceClip() const { return sourceClip_; }
    void setSourceClip(RasterClip* source) { sourceClip_ = source; }

    UniqueId trackClipId() const override;
    void getTrackFrameRange(int& first, int& last) const override;
    Extents getTrackImageExtents() const override;

private:
    void copyMembers(const RasterClip& other);
    void deleteOwned();
    // A template only for a concrete pixel type and a window that is an
    // image; anything else leaves the clip without one.
    void readDefaultRaster(const XMLElement& raster);
    // The current stack's positions lo..hi that the warp queries walk;
    // false when there is nothing to walk.
    bool warpRange(const UniqueId& from, const UniqueId& to, int& lo, int& hi) const;

    double clearRed_ = 0.0;
    double clearGreen_ = 0.0;
    double clearBlue_ = 0.0;
    Raster* rasterTemplate_ = nullptr;
    int32_t attributes_ = 0;
    UniqueId masterLabel_;
    float xRatio_ = 1.0f;
    float yRatio_ = 1.0f;
    std::string sourceMaterial_;
    AttributeMap sourceAttributes_;
    ColourLUT* lut_ = nullptr;
    std::vector<MetaData*> clipData_;
    EffectTree* effectTree_ = nullptr;
    UniqueId currentLayerId_;
    UniqueId instanceId_;
    ImportExportInfo importExportInfo_;
    MediaAdminHistory mediaAdminHistory_;
    PreProcInfo preProcInfo_;
    UniqueId cutFrom_;
    std::vector<std::string> automations_;
    std::vector<int32_t> userAttributes_;
    UndeleteInfo undeleteInfo_;
    RasterClip* sourceClip_ = nullptr;
};

// The clip's effective user attributes: its own list, or when that is empty
// the project's default ones; empty when no project knows the clip.
std::vector<int32_t> userAttributes(const RasterClip& clip);
