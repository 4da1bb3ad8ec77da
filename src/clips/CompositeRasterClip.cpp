#include "clips/CompositeRasterClip.h"

#include "clips/EffectTree.h"

#include <algorithm>
#include <string>

void CompositeRasterClip::refreshRange()
{
    int start = 0;
    int end = -1;
    for (const RasterClip* part : parts()) {
        int partStart = 0;
        int partEnd = -1;
        part->getFrameRange(partStart, partEnd);
        if (partEnd < partStart)
            continue;
        if (end < start) {
            start = partStart;
            end = partEnd;
        } else {
            start = std::min(start, partStart);
            end = std::max(end, partEnd);
        }
    }
    startFrame_ = start;
    endFrame_ = end;
}

void CompositeRasterClip::setFrameRange(int start, int end)
{
    RasterClip::setFrameRange(start, end);
    for (RasterClip* part : parts())
        part->setFrameRange(start, end);
}

void CompositeRasterClip::setFrameRate(float rate)
{
    if (RasterClip* part = first())
        part->setFrameRate(rate);
    RasterClip::setFrameRate(rate);
}

float CompositeRasterClip::frameRate() const
{
    const RasterClip* part = first();
    return part ? part->frameRate() : RasterClip::frameRate();
}

void CompositeRasterClip::setDropFrame(bool flag)
{
    if (RasterClip* part = first())
        part->setDropFrame(flag);
    RasterClip::setDropFrame(flag);
}

bool CompositeRasterClip::dropFrame() const
{
    const RasterClip* part = first();
    return part ? part->dropFrame() : RasterClip::dropFrame();
}

Timecode CompositeRasterClip::timecodeAt(int frame, bool fromMedia) const
{
    const RasterClip* part = first();
    return part ? part->timecodeAt(frame, fromMedia) : RasterClip::timecodeAt(frame, fromMedia);
}

EdgeCode CompositeRasterClip::edgecodeAt(int frame, bool fromMedia) const
{
    const RasterClip* part = first();
    return part ? part->edgecodeAt(frame, fromMedia) : RasterClip::edgecodeAt(frame, fromMedia);
}

bool CompositeRasterClip::hasEmptyEffectTree() const
{
    const RasterClip* part = first();
    return part && part->hasEmptyEffectTree();
}

void CompositeRasterClip::setSourceMaterial(const std::string& path)
{
    if (RasterClip* part = first())
        part->setSourceMaterial(path);
    RasterClip::setSourceMaterial(path);
}

std::string CompositeRasterClip::getSourceMaterial() const
{
    const RasterClip* part = first();
    return part ? part->getSourceMaterial() : RasterClip::getSourceMaterial();
}

RasterClip::AttributeMap CompositeRasterClip::getSourceAttributes(int frame) const
{
    const RasterClip* part = first();
    return part ? part->getSourceAttributes(frame) : RasterClip::getSourceAttributes(frame);
}

void CompositeRasterClip::setSourceAttributes(const AttributeMap& attributes)
{
    if (RasterClip* part = first())
        part->setSourceAttributes(attributes);
    RasterClip::setSourceAttributes(attributes);
}

IntRectangle CompositeRasterClip::getROI(int frame, const UniqueId& layerId) const
{
    const RasterClip* part = first();
    if (!part)
        return IntRectangle();
    return part->getROI(frame, layerId == getId() ? part->getId() : layerId);
}

int CompositeRasterClip::countClipData() const
{
    const RasterClip* part = first();
    return part ? part->countClipData() : 0;
}

MetaData* CompositeRasterClip::getClipData(const UniqueId& id) const
{
    const RasterClip* part = first();
    return part ? part->getClipData(id) : nullptr;
}

MetaData* CompositeRasterClip::getClipData(int index) const
{
    const RasterClip* part = first();
    return part ? part->getClipData(index) : nullptr;
}

MetaData* CompositeRasterClip::getClipData(const std::string& typeString) const
{
    const RasterClip* part = first();
    return part ? part->getClipData(typeString) : nullptr;
}

bool CompositeRasterClip::setClipData(const MetaData& layer)
{
    RasterClip* part = first();
    return part && part->setClipData(layer);
}

bool CompositeRasterClip::removeClipData(const std::string& typeString, bool removeFrames)
{
    RasterClip* part = first();
    return part && part->removeClipData(typeString, removeFrames);
}

EffectTree* CompositeRasterClip::getEffectTree() const
{
    const RasterClip* part = first();
    return part ? part->getEffectTree() : nullptr;
}

void CompositeRasterClip::setEffectTree(EffectTree* tree)
{
    if (RasterClip* part = first())
        part->setEffectTree(tree);
    else
        delete tree;
}

int CompositeRasterClip::currentMetaDataLayer() const
{
    const RasterClip* part = first();
    return part ? part->currentMetaDataLayer() : -2;
}

UniqueId CompositeRasterClip::currentMetaDataLayerId() const
{
    const RasterClip* part = first();
    if (!part)
        return getId();
    const UniqueId id = part->currentMetaDataLayerId();
    return id == part->getId() ? getId() : id;
}

std::string CompositeRasterClip::currentMetaDataIdString() const
{
    const RasterClip* part = first();
    return part ? part->currentMetaDataIdString() : std::string();
}

bool CompositeRasterClip::setCurrentMetaDataLayerId(const UniqueId& id)
{
    RasterClip* part = first();
    if (!part)
        return false;
    return part->setCurrentMetaDataLayerId(id == getId() ? part->getId() : id);
}

int CompositeRasterClip::countMetaData() const
{
    const RasterClip* part = first();
    return part ? part->countMetaData() : 0;
}

MetaData* CompositeRasterClip::getMetaData(int index) const
{
    const RasterClip* part = first();
    return part ? part->getMetaData(index) : nullptr;
}

MetaData* CompositeRasterClip::getMetaData(const UniqueId& id) const
{
    const RasterClip* part = first();
    return part ? part->getMetaData(id) : nullptr;
}

int CompositeRasterClip::getMetaDataIndex(const UniqueId& id) const
{
    const RasterClip* part = first();
    if (part)
        return part->getMetaDataIndex(id);
    return id == getId() ? -1 : -3;
}

bool CompositeRasterClip::setMetaData(const MetaData& layer)
{
    RasterClip* part = first();
    return part && part->setMetaData(layer);
}

bool CompositeRasterClip::pruneMetaData(const std::string& keepOnTop)
{
    RasterClip* part = first();
    return part && part->pruneMetaData(keepOnTop);
}

UniqueId CompositeRasterClip::previousMetaDataLayerId() const
{
    const RasterClip* part = first();
    if (!part)
        return UniqueId();
    const UniqueId id = part->previousMetaDataLayerId();
    return id == part->getId() ? getId() : id;
}

UniqueId CompositeRasterClip::previousMetaDataLayerId(const UniqueId& layerId) const
{
    const RasterClip* part = first();
    if (!part)
        return UniqueId();
    const UniqueId id = part->previousMetaDataLayerId(layerId == getId() ? part->getId() : layerId);
    return id == part->getId() ? getId() : id;
}

void CompositeRasterClip::currentMetaDataLayerUpdated(int firstFrame, int lastFrame)
{
    if (RasterClip* part = first())
        part->currentMetaDataLayerUpdated(firstFrame, lastFrame);
}

void CompositeRasterClip::metaDataLayerUpdated(const UniqueId& layerId, int firstFrame, int lastFrame)
{
    if (RasterClip* part = first())
        part->metaDataLayerUpdated(layerId, firstFrame, lastFrame);
}

MetaData* CompositeRasterClip::getMetaData(const std::string& typeString) const
{
    const RasterClip* part = first();
    return part ? part->getMetaData(typeString) : nullptr;
}

std::string CompositeRasterClip::getMetaDataName(const UniqueId& id) const
{
    const RasterClip* part = first();
    return part ? part->getMetaDataName(id) : std::string();
}

bool CompositeRasterClip::insertMetaData(const MetaData& layer)
{
    RasterClip* part = first();
    return part && part->insertMetaData(layer);
}

bool CompositeRasterClip::removeMetaData(const std::string& typeString, bool removeFrames)
{
    RasterClip* part = first();
    return part && part->removeMetaData(typeString, removeFrames);
}

bool CompositeRasterClip::metaDataWarpsRaster(const UniqueId& from, const UniqueId& to, int mode) const
{
    const RasterClip* part = first();
    return part && part->metaDataWarpsRaster(from, to, mode);
}

void CompositeRasterClip::metaDataWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode)
{
    if (RasterClip* part = first())
        part->metaDataWarpMap(from, to, map, mode);
}

void CompositeRasterClip::metaDataUnWarpMap(const UniqueId& from, const UniqueId& to, WarpMap& map, int mode)
{
    if (RasterClip* part = first())
        part->metaDataUnWarpMap(from, to, map, mode);
}

bool CompositeRasterClip::applyMetaData(int frame, Raster& raster, int flags, const UniqueId& layerId)
{
    RasterClip* part = first();
    return part && part->applyMetaData(frame, raster, flags, layerId);
}

MetaData* CompositeRasterClip::getTrackingTreeClipData(int kind) const
{
    const RasterClip* part = first();
    return part ? part->getTrackingTreeClipData(kind) : nullptr;
}
