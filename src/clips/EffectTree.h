#pragma once

#include "utils/UniqueId.h"
#include "utils/UniqueLabel.h"

#include <string>
#include <vector>

class MetaData;
class XMLElement;

// The processing layers of one clip, grouped in named stacks of which one is
// current. Each stack lists its layers bottom first; a frame read up to a
// layer applies it and every layer beneath it in its stack. The tree owns
// every layer and holds no clip-data (global) layer. Lookups by layer id
// take the first match: stacks in order, each from the bottom up.
class EffectTree
{
public:
    // One stack: its id, its name and its layers, bottom first. A record
    // does not own its layers; only the tree does.
    class EffectStack : public UniqueLabel
    {
    public:
        std::string name_;
        std::vector<MetaData*> layers_;
    };

    // One empty current stack, "Stack 1".
    EffectTree();
    // Same stacks, ids, names and current stack; layers cloned with their ids.
    EffectTree(const EffectTree& other);
    EffectTree& operator=(const EffectTree& other);
    virtual ~EffectTree();
    virtual EffectTree* clone() const;

    // Appends an empty stack named by newStackName and makes it current.
    UniqueId addStack();
    // A new current stack holding duplicates (new ids) of the stack's
    // layers; nil and no change when no stack has the id.
    UniqueId duplicateStack(const UniqueId& stackId);
    // Deletes the stack and its layers (their cached frames too when
    // discardCache); the stack before it becomes current. The last stack is
    // replaced by a fresh empty one. False when no stack has the id.
    bool removeStack(const UniqueId& stackId, bool discardCache);
    // Deletes everything and leaves one empty current stack "Stack 1".
    void clear(bool discardCache);
    // "Stack N" with the smallest N from 1 that no stack is named.
    std::string newStackName() const;
    int countStacks() const { return int(stacks_.size()); }
    UniqueId stackId(int index) const;
    std::string stackName(const UniqueId& stackId) const;
    void setStackName(const UniqueId& stackId, const std::string& name);
    UniqueId currentStackId() const;
    bool setCurrentStack(const UniqueId& stackId);
    int currentStackIndex() const { return current_; }

    // Queries over every stack.
    bool isEmpty() const;
    MetaData* findMetaData(const UniqueId& layerId) const;
    bool containsMetaData(const UniqueId& layerId) const;
    // Position in its stack from 0 at the bottom; -1 when absent.
    int getMetaDataIndex(const UniqueId& layerId) const;
    // The layer directly beneath / above in its stack; nil at the end.
    UniqueId previousMetaDataId(const UniqueId& layerId) const;
    UniqueId nextMetaDataId(const UniqueId& layerId) const;
    // Whether a lies below b in the first stack holding either; an absent
    // id counts as position -1.
    bool isMetaDataBelow(const UniqueId& a, const UniqueId& b) const;
    // "[position/count<type word>]", position from 1; empty when absent.
    std::string metaDataIdString(const UniqueId& layerId) const;
    void stackMetaDataIds(const UniqueId& stackId, std::vector<UniqueId>& ids) const;
    void cachedMetaDataIds(std::vector<UniqueId>& ids) const;
    UniqueId stackBottomMetaDataId(const UniqueId& stackId) const;
    UniqueId stackTopMetaDataId(const UniqueId& stackId) const;

    // Queries over the current stack.
    int countMetaData() const;
    MetaData* getMetaData(int index) const;
    UniqueId currentMetaDataId() const;
    UniqueId currentBottomMetaDataId() const;

    // Adds a copy of the layer beneath the current stack's on-top layers.
    bool setMetaData(const MetaData& layer);
    // Adds a copy of the layer directly above the layer with the id,
    // keeping on-top layers above and on-bottom layers below.
    void insertMetaData(const UniqueId& afterId, const MetaData& layer);
    // Deletes the current stack's layer with the id when its type word is
    // typeString; its cached frames first when discardCache.
    bool removeMetaData(const UniqueId& layerId, const std::string& typeString, bool discardCache);
    // Deletes the current stack's prunable layers that none of the given
    // layers references, keeping a top layer of type keepOnTop. The bottom
    // layer's id when any went and layers remain; nil otherwise.
    UniqueId pruneMetaData(const std::string& keepOnTop, const MetaData* masks, const MetaData* trackers,
                           const MetaData* flow);
    // The layer's base cache drops the frames; the layers above it taint
    // theirs as their kind does.
    void taintFrames(const UniqueId& layerId, int first, int last);

    // The "effectTree" element, owned by the caller.
    XMLElement* getXML() const;
    // Replaces the whole tree; reads "meta" children (the older form) into
    // a first stack, then each "effectStack". Never fails.
    void setXML(const XMLElement& element);

private:
    void copyFrom(const EffectTree& other);
    void deleteAll();
    EffectStack* findStack(const UniqueId& stackId);
    const EffectStack* findStack(const UniqueId& stackId) const;
    // The stack holding the layer and the layer's position in it.
    const EffectStack* findLayer(const UniqueId& layerId, int& position) const;
    EffectStack* currentStack();
    const EffectStack* currentStack() const;
    void insertAt(EffectStack& stack, int position, MetaData* layer);

    std::vector<EffectStack> stacks_;
    int current_ = -1;
};
