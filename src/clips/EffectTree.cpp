#include "clips/EffectTree.h"

#include "metadata/MetaData.h"
#include "utils/KvAssert.h"
#include "utils/XMLElement.h"

#include <cstdio>
#include <memory>

EffectTree::EffectTree()
{
    addStack();
}

EffectTree::EffectTree(const EffectTree& other)
{
    copyFrom(other);
}

EffectTree& EffectTree::operator=(const EffectTree& other)
{
    if (this != &other) {
        deleteAll();
        copyFrom(other);
    }
    return *this;
}

EffectTree::~EffectTree()
{
    deleteAll();
}

EffectTree* EffectTree::clone() const
{
    return new EffectTree(*this);
}

void EffectTree::copyFrom(const EffectTree& other)
{
    current_ = other.current_;
    stacks_.reserve(other.stacks_.size());
    for (const EffectStack& source : other.stacks_) {
        EffectStack stack;
        stack.setId(source.getId());
        stack.name_ = source.name_;
        for (const MetaData* layer : source.layers_) {
            // A kind that cannot be copied yet is left out of the copy.
            if (MetaData* copy = layer->copy(false))
                stack.layers_.push_back(copy);
        }
        stacks_.push_back(std::move(stack));
    }
}

void EffectTree::deleteAll()
{
    while (!stacks_.empty()) {
        std::vector<MetaData*>& layers = stacks_.back().layers_;
        while (!layers.empty()) {
            delete layers.back();
            layers.pop_back();
        }
        stacks_.pop_back();
    }
    current_ = -1;
}

UniqueId EffectTree::addStack()
{
    EffectStack stack;
    stack.name_ = newStackName();
    stacks_.push_back(std::move(stack));
    current_ = int(stacks_.size()) - 1;
    return stacks_.back().getId();
}

UniqueId EffectTree::duplicateStack(const UniqueId& stackId)
{
    const EffectStack* source = findStack(stackId);
    if (!source)
        return UniqueId();
    EffectStack stack;
    stack.name_ = newStackName();
    for (const MetaData* layer : source->layers_) {
        if (MetaData* copy = layer->duplicate())
            stack.layers_.push_back(copy);
    }
    // source points into stacks_, which the push may move.
    stacks_.push_back(std::move(stack));
    current_ = int(stacks_.size()) - 1;
    return stacks_.back().getId();
}

bool EffectTree::removeStack(const UniqueId& stackId, bool discardCache)
{
    int index = -1;
    for (int i = 0; i < int(stacks_.size()); ++i) {
        if (stacks_[size_t(i)].getId() == stackId) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return false;
    if (current_ >= index && current_ > 0)
        --current_;
    std::vector<MetaData*>& layers = stacks_[size_t(index)].layers_;
    while (!layers.empty()) {
        if (discardCache)
            layers.back()->deleteFrames(0, -1);
        delete layers.back();
        layers.pop_back();
    }
    stacks_.erase(stacks_.begin() + index);
    if (stacks_.empty())
        addStack();
    return true;
}

void EffectTree::clear(bool discardCache)
{
    for (EffectStack& stack : stacks_) {
        for (MetaData* layer : stack.layers_) {
            if (discardCache)
                layer->deleteFrames(0, -1);
        }
    }
    deleteAll();
    addStack();
}

std::string EffectTree::newStackName() const
{
    for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof(name), "Stack %d", number);
        bool taken = false;
        for (const EffectStack& stack : stacks_) {
            if (stack.name_ == name) {
                taken = true;
                break;
            }
        }
        if (!taken)
            return name;
    }
}

UniqueId EffectTree::stackId(int index) const
{
    if (index < 0 || index >= int(stacks_.size()))
        return UniqueId();
    return stacks_[size_t(index)].getId();
}

std::string EffectTree::stackName(const UniqueId& stackId) const
{
    const EffectStack* stack = findStack(stackId);
    return stack ? stack->name_ : std::string();
}

void EffectTree::setStackName(const UniqueId& stackId, const std::string& name)
{
    if (EffectStack* stack = findStack(stackId))
        stack->name_ = name;
}

UniqueId EffectTree::currentStackId() const
{
    const EffectStack* stack = currentStack();
    return stack ? stack->getId() : UniqueId();
}

bool EffectTree::setCurrentStack(const UniqueId& stackId)
{
    for (int i = 0; i < int(stacks_.size()); ++i) {
        if (stacks_[size_t(i)].getId() == stackId) {
            current_ = i;
            return true;
        }
    }
    return false;
}

bool EffectTree::isEmpty() const
{
    for (const EffectStack& stack : stacks_) {
        if (!stack.layers_.empty())
            return false;
    }
    return true;
}

MetaData* EffectTree::findMetaData(const UniqueId& layerId) const
{
    int position = -1;
    const EffectStack* stack = findLayer(layerId, position);
    return stack ? stack->layers_[size_t(position)] : nullptr;
}

bool EffectTree::containsMetaData(const UniqueId& layerId) const
{
    return findMetaData(layerId) != nullptr;
}

int EffectTree::getMetaDataIndex(const UniqueId& layerId) const
{
    int position = -1;
    findLayer(layerId, position);
    return position;
}

UniqueId EffectTree::previousMetaDataId(const UniqueId& layerId) const
{
    int position = -1;
    const EffectStack* stack = findLayer(layerId, position);
    if (!stack || position == 0)
        return UniqueId();
    return stack->layers_[size_t(position) - 1]->getId();
}

UniqueId EffectTree::nextMetaDataId(const UniqueId& layerId) const
{
    int position = -1;
    const EffectStack* stack = findLayer(layerId, position);
    if (!stack || position + 1 >= int(stack->layers_.size()))
        return UniqueId();
    return stack->layers_[size_t(position) + 1]->getId();
}

bool EffectTree::isMetaDataBelow(const UniqueId& a, const UniqueId& b) const
{
    for (const EffectStack& stack : stacks_) {
        int positionA = -1;
        int positionB = -1;
        for (int i = int(stack.layers_.size()) - 1; i >= 0 && (positionA < 0 || positionB < 0); --i) {
            const UniqueId& id = stack.layers_[size_t(i)]->getId();
            if (positionA < 0 && id == a)
                positionA = i;
            if (positionB < 0 && id == b)
                positionB = i;
        }
        if (positionA < 0 && positionB < 0)
            continue;
        return positionA < positionB;
    }
    return false;
}

std::string EffectTree::metaDataIdString(const UniqueId& layerId) const
{
    int position = -1;
    const EffectStack* stack = findLayer(layerId, position);
    if (!stack)
        return std::string();
    char counts[32];
    std::snprintf(counts, sizeof(counts), "%d/%d", position + 1, int(stack->layers_.size()));
    return "[" + std::string(counts) + stack->layers_[size_t(position)]->typeString() + "]";
}

void EffectTree::stackMetaDataIds(const UniqueId& stackId, std::vector<UniqueId>& ids) const
{
    ids.clear();
    if (const EffectStack* stack = findStack(stackId)) {
        for (const MetaData* layer : stack->layers_)
            ids.push_back(layer->getId());
    }
}

void EffectTree::cachedMetaDataIds(std::vector<UniqueId>& ids) const
{
    ids.clear();
    for (const EffectStack& stack : stacks_) {
        for (const MetaData* layer : stack.layers_) {
            if (layer->hasCache())
                ids.push_back(layer->getId());
        }
    }
}

UniqueId EffectTree::stackBottomMetaDataId(const UniqueId& stackId) const
{
    const EffectStack* stack = findStack(stackId);
    return stack && !stack->layers_.empty() ? stack->layers_.front()->getId() : UniqueId();
}

UniqueId EffectTree::stackTopMetaDataId(const UniqueId& stackId) const
{
    const EffectStack* stack = findStack(stackId);
    return stack && !stack->layers_.empty() ? stack->layers_.back()->getId() : UniqueId();
}

int EffectTree::countMetaData() const
{
    const EffectStack* stack = currentStack();
    return stack ? int(stack->layers_.size()) : 0;
}

MetaData* EffectTree::getMetaData(int index) const
{
    const EffectStack* stack = currentStack();
    if (!stack || index < 0 || index >= int(stack->layers_.size()))
        return nullptr;
    return stack->layers_[size_t(index)];
}

UniqueId EffectTree::currentMetaDataId() const
{
    const EffectStack* stack = currentStack();
    return stack && !stack->layers_.empty() ? stack->layers_.back()->getId() : UniqueId();
}

UniqueId EffectTree::currentBottomMetaDataId() const
{
    const EffectStack* stack = currentStack();
    return stack && !stack->layers_.empty() ? stack->layers_.front()->getId() : UniqueId();
}

bool EffectTree::setMetaData(const MetaData& layer)
{
    const MetaData* metaData = &layer;
    KV_ASSERT(!metaData->typeGlobal());
    if (!currentStack())
        addStack();
    EffectStack& stack = *currentStack();
    int position = int(stack.layers_.size());
    for (int i = 0; i < int(stack.layers_.size()); ++i) {
        if (stack.layers_[size_t(i)]->isOnTop()) {
            position = i;
            break;
        }
    }
    insertAt(stack, position, layer.copy(false));
    return true;
}

void EffectTree::insertMetaData(const UniqueId& afterId, const MetaData& layer)
{
    const MetaData* metaData = &layer;
    KV_ASSERT(!metaData->typeGlobal());
    if (!currentStack())
        addStack();
    EffectStack& stack = *currentStack();
    const int count = int(stack.layers_.size());
    int p = -1;
    if (!afterId.isNil()) {
        for (int i = 0; i < count; ++i) {
            if (stack.layers_[size_t(i)]->getId() == afterId) {
                p = i;
                break;
            }
        }
    }
    while (p > 0 && stack.layers_[size_t(p)]->isOnTop())
        --p;
    while (p < count - 1 && stack.layers_[size_t(p) + 1]->isOnBottom())
        ++p;
    insertAt(stack, p + 1, layer.copy(false));
}

void EffectTree::insertAt(EffectStack& stack, int position, MetaData* layer)
{
    // A kind that cannot be copied yet gives no layer to add.
    if (!layer)
        return;
    stack.layers_.insert(stack.layers_.begin() + position, layer);
}

bool EffectTree::removeMetaData(const UniqueId& layerId, const std::string& typeString, bool discardCache)
{
    EffectStack* stack = currentStack();
    if (!stack)
        return false;
    for (auto it = stack->layers_.begin(); it != stack->layers_.end(); ++it) {
        if ((*it)->getId() != layerId)
            continue;
        if ((*it)->typeString() != typeString)
            return false;
        std::unique_ptr<MetaData> layer(*it);
        stack->layers_.erase(it);
        if (discardCache)
            layer->deleteFrames(0, -1);
        return true;
    }
    return false;
}

UniqueId EffectTree::pruneMetaData(const std::string& keepOnTop, const MetaData* masks, const MetaData* trackers,
                                   const MetaData* flow)
{
    EffectStack* stack = currentStack();
    if (!stack || stack->layers_.empty())
        return UniqueId();
    std::vector<MetaData*>& layers = stack->layers_;
    bool removed = false;
    size_t i = 0;
    while (i < layers.size()) {
        MetaData* layer = layers[i];
        const UniqueId& id = layer->getId();
        const bool referenced = (masks && masks->countLayerUsers(id) > 0) ||
                                (trackers && trackers->countLayerUsers(id) > 0) ||
                                (flow && flow->countLayerUsers(id) > 0);
        const bool keptOnTop = i + 1 == layers.size() && layer->typeString() == keepOnTop;
        if (layer->isPrunable() && !referenced && !keptOnTop) {
            layers.erase(layers.begin() + long(i));
            delete layer;
            removed = true;
        } else {
            ++i;
        }
    }
    return removed && !layers.empty() ? layers.front()->getId() : UniqueId();
}

void EffectTree::taintFrames(const UniqueId& layerId, int first, int last)
{
    int position = -1;
    const EffectStack* stack = findLayer(layerId, position);
    if (!stack)
        return;
    // The layer itself only loses its cached frames: whatever it holds is
    // still its own. The layers above worked on its output and taint theirs.
    stack->layers_[size_t(position)]->MetaData::taintFrames(first, last);
    for (size_t i = size_t(position) + 1; i < stack->layers_.size(); ++i)
        stack->layers_[i]->taintFrames(first, last);
}

XMLElement* EffectTree::getXML() const
{
    auto* element = new XMLElement("effectTree");
    element->addChild(new XMLElement("currentStack", currentStackId().toString()));
    for (const EffectStack& stack : stacks_) {
        auto* stackElement = new XMLElement("effectStack");
        stackElement->addChild(new XMLElement("uniqueId", stack.getIdString()));
        stackElement->addChild(new XMLElement("name", stack.name_));
        for (const MetaData* layer : stack.layers_)
            stackElement->addChild(layer->getXML());
        element->addChild(stackElement);
    }
    return element;
}

void EffectTree::setXML(const XMLElement& element)
{
    deleteAll();
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        if (child->getName() != "meta")
            continue;
        std::unique_ptr<MetaData> layer(MetaData::createFromXML(child));
        if (!layer || layer->typeGlobal())
            continue;
        if (stacks_.empty())
            addStack();
        stacks_.front().layers_.push_back(layer.release());
    }
    for (int i = 0; i < element.getNumChildren(); ++i) {
        const XMLElement* child = element.getChild(i);
        if (child->getName() != "effectStack")
            continue;
        EffectStack stack;
        for (int j = 0; j < child->getNumChildren(); ++j) {
            const XMLElement* part = child->getChild(j);
            if (part->getName() == "uniqueId") {
                // A text that is no id keeps the fresh id the stack was born
                // with, so two broken stacks never share one.
                stack.setIdFromString(part->getValue());
            } else if (part->getName() == "name") {
                stack.name_ = part->getValue();
            } else {
                std::unique_ptr<MetaData> layer(MetaData::createFromXML(part));
                if (layer && !layer->typeGlobal())
                    stack.layers_.push_back(layer.release());
            }
        }
        stacks_.push_back(std::move(stack));
    }
    current_ = stacks_.empty() ? -1 : 0;
    if (const XMLElement* currentElement = element.findChild("currentStack")) {
        UniqueId id;
        if (id.setFromString(currentElement->getValue()) == 0)
            setCurrentStack(id);
    }
}

EffectTree::EffectStack* EffectTree::findStack(const UniqueId& stackId)
{
    for (EffectStack& stack : stacks_) {
        if (stack.getId() == stackId)
            return &stack;
    }
    return nullptr;
}

const EffectTree::EffectStack* EffectTree::findStack(const UniqueId& stackId) const
{
    for (const EffectStack& stack : stacks_) {
        if (stack.getId() == stackId)
            return &stack;
    }
    return nullptr;
}

const EffectTree::EffectStack* EffectTree::findLayer(const UniqueId& layerId, int& position) const
{
    for (const EffectStack& stack : stacks_) {
        for (size_t i = 0; i < stack.layers_.size(); ++i) {
            if (stack.layers_[i]->getId() == layerId) {
                position = int(i);
                return &stack;
            }
        }
    }
    position = -1;
    return nullptr;
}

EffectTree::EffectStack* EffectTree::currentStack()
{
    if (current_ < 0 || current_ >= int(stacks_.size()))
        return nullptr;
    return &stacks_[size_t(current_)];
}

const EffectTree::EffectStack* EffectTree::currentStack() const
{
    if (current_ < 0 || current_ >= int(stacks_.size()))
        return nullptr;
    return &stacks_[size_t(current_)];
}
