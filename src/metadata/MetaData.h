#pragma once

#include "geometry/types/IntRectangle.h"
#include "utils/UniqueId.h"
#include "utils/UniqueLabel.h"

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QDateTime;
class Raster;
class RasterClip;
class XMLElement;
struct WarpMap;

// One processing layer or clip-data layer of a clip, or a per-frame record
// of one. Its UniqueId names the layer across the clip, its effect stacks
// and the project. Clip-data kinds (typeGlobal) live once per clip beside
// the stacks; the others are stacked in the clip's effect tree.
class MetaData : public UniqueLabel
{
public:
    // A pair of a side-file path and a flag whose meaning is the kind's.
    using DataFile = std::pair<std::string, bool>;
    using DataFileList = std::vector<DataFile>;
    using Maker = std::function<MetaData*()>;

    // Fresh id, both dates now, enabled, everything else cleared.
    MetaData();
    // Keeps the id and every base field.
    MetaData(const MetaData& other);
    MetaData& operator=(const MetaData& other);
    ~MetaData() override;

    // A layer equal to this one with the same id, owned by the caller; with
    // newDataFiles a kind with side files gives the copy its own. Kinds that
    // cannot be copied yet answer null, and copies of their clip go without.
    virtual MetaData* copy(bool newDataFiles) const;
    // The layer's settings under a fresh id; null when copy gives none.
    virtual MetaData* duplicate() const;
    // Turns frames and pixel positions into fractions of the clip's range
    // and image window, so the layer can move to another clip.
    virtual bool toRelative(const IntRectangle& window, int first, int last);
    // The inverse on the target clip, clamped to its range and window; the
    // layer takes newId.
    virtual bool fromRelative(const IntRectangle& window, int first, int last, const IntRectangle& clampWindow,
                              int minimumFrame, int maximumFrame, const UniqueId& newId);
    // After layers were copied under new ids: renews references to them.
    virtual void updateLayerIDs(const std::map<UniqueId, UniqueId>& newIds);

    // The type word: the XML "type" attribute and the factory's key.
    virtual std::string typeString() const = 0;
    // The name shown to the user.
    virtual std::string typeName() const = 0;
    // "Global", "Effect", "Repair Operations", "Other" or "SubMetaData".
    virtual std::string typeCategory() const = 0;
    // Clip-data kinds: held by the clip, never by an effect stack.
    virtual bool typeGlobal() const = 0;
    // The text the layer is listed with.
    virtual std::string description() const;
    // The layer holds nothing to apply; frame reads skip it.
    virtual bool isEmpty() const = 0;
    virtual bool usesTrackers() const;
    virtual bool usesTrackers(int frame) const;
    // Whether pruning a stack may delete the layer.
    virtual bool isPrunable() const;
    virtual bool isHidden() const;
    virtual void setHidden(bool hidden);
    virtual bool hasEffect(int frame) const;
    virtual bool needsProcessing(RasterClip* clip, int frame) const;
    // Cache clips of layers are not kept yet: no layer has a cache, and
    // every frame is rendered by the layer itself.
    virtual bool hasCache() const;
    virtual bool isRangeCached(int first, int last, bool useCacheClip, bool useRenderCacheClip) const;
    // Applies the layer to the frame in place; true when the raster changed.
    virtual bool applyToRaster(Raster* raster, int frame, unsigned flags, RasterClip* clip, const UniqueId& layerId);
    // The frame can be taken from the layer's cache.
    virtual bool isCached(int frame) const;
    // Whether the layer moves pixels in the mode, and the map moved as the
    // layer moves them (or back); only effect layers warp.
    virtual bool warpsRaster(int mode) const;
    virtual void warpMap(RasterClip* clip, int mode, WarpMap& map) const;
    virtual void unWarpMap(RasterClip* clip, int mode, WarpMap& map) const;
    virtual bool isEffectLayer() const;
    // The layer's results for these frames are no longer valid.
    virtual void taintFrames(int first, int last);
    // Discards the layer's data for the frames; 0 and -1 mean all of it.
    virtual void deleteFrames(int first, int last);
    // Side files for frames first..last (last -1: to the end).
    virtual DataFileList getDataFiles(int first, int last) const;
    // The "meta" element, owned by the caller; kinds append their content.
    virtual XMLElement* getXML() const;
    virtual bool layerFlag() const;
    // Resets the base fields and reads a "meta" element of this kind; false
    // for any other element (the reset is kept).
    virtual bool setXML(const XMLElement* element);
    virtual std::string note() const;
    virtual void setNote(const std::string& note);
    virtual QString label() const;
    virtual bool requiresCacheClip() const;
    // How many references this layer holds to the layer with that id: the
    // tracker layer's trackers, the mask layer's masks, the flow layer's
    // records. A stack layer that any of them references is never pruned.
    virtual int countLayerUsers(const UniqueId& layerId) const;

    // Stamps lastModified with the current local time.
    void touch();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isTainted() const { return tainted_; }
    void setTainted(bool tainted) { tainted_ = tainted; }
    bool getHidden() const { return hidden_; }
    void setHiddenFlag(bool hidden) { hidden_ = hidden; }
    bool needsProcessingFlag() const { return needsProcessing_; }
    void setNeedsProcessing(bool needs) { needsProcessing_ = needs; }
    bool invertAlpha() const { return invertAlpha_; }
    void setInvertAlpha(bool invert) { invertAlpha_ = invert; }
    int getIn() const { return in_; }
    int getOut() const { return out_; }
    void setInOut(int in, int out)
    {
        in_ = in;
        out_ = out;
    }
    const IntRectangle& getROI() const { return roi_; }
    void setROI(const IntRectangle& roi) { roi_ = roi; }
    bool isOnTop() const { return onTop_; }
    void setOnTop(bool onTop) { onTop_ = onTop; }
    bool isOnBottom() const { return onBottom_; }
    void setOnBottom(bool onBottom) { onBottom_ = onBottom; }
    const std::string& creationDate() const { return creationDate_; }
    const std::string& lastModified() const { return lastModified_; }

    // Set when the layer's content changed since it was last stored, so the
    // owner knows the clip needs saving.
    bool isChanged() const { return changed_; }
    void setChanged(bool changed) { changed_ = changed; }

    // A new default layer of the kind the type word names; null for a word
    // no registered kind answers to.
    static MetaData* create(const std::string& typeWord);
    // Null unless the element is "meta" with a "type" that names a kind;
    // otherwise the new layer, which has read the element whatever its
    // setXML answered. The caller owns it.
    static MetaData* createFromXML(const XMLElement* element);
    // Makes a kind known to create; a kind registered again replaces the
    // earlier maker. Kinds above this library register at start-up.
    static void registerKind(const std::string& typeWord, Maker maker);

    // The date text of metadata: "ddd MMM dd hh:mm:ss yyyy" without dots.
    static std::string dateText(const QDateTime& when);

private:
    bool tainted_ = false;
    bool enabled_ = true;
    bool hidden_ = false;
    bool needsProcessing_ = false;
    std::string creationDate_;
    std::string lastModified_;
    std::string note_;
    bool invertAlpha_ = false;
    int in_ = -1;
    int out_ = -1;
    IntRectangle roi_;
    bool onTop_ = false;
    bool onBottom_ = false;
    bool changed_ = false;
};
