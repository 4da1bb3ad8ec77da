#pragma once

#include "metadata/MetaData.h"
#include "utils/XMLElement.h"

#include <map>
#include <string>
#include <vector>

// A layer kind for the clip tests: named by its note, stackable (or global
// when asked), prunable when marked empty, and recording the frame calls
// it gets so tests can see which layers were tainted or cleared.
class StackLayer : public MetaData
{
public:
    static constexpr const char* TYPE_STRING_ = "StackTest";
    static constexpr const char* GLOBAL_TYPE_STRING_ = "GlobalTest";

    explicit StackLayer(const std::string& name = std::string(), bool global = false)
        : global_(global)
    {
        setNote(name);
    }

    MetaData* copy(bool) const override { return new StackLayer(*this); }
    std::string typeString() const override { return global_ ? GLOBAL_TYPE_STRING_ : TYPE_STRING_; }
    std::string typeName() const override { return "Stack Test"; }
    std::string typeCategory() const override { return global_ ? "Global" : "Other"; }
    bool typeGlobal() const override { return global_; }
    bool isEmpty() const override { return empty_; }
    void taintFrames(int first, int last) override { record("taint", first, last); }
    void deleteFrames(int first, int last) override { record("delete", first, last); }
    // The empty mark travels with the element, so trees read from XML keep it.
    XMLElement* getXML() const override
    {
        XMLElement* element = MetaData::getXML();
        element->setAttribute("empty", empty_ ? "1" : "0");
        return element;
    }
    bool setXML(const XMLElement* element) override
    {
        if (!MetaData::setXML(element))
            return false;
        empty_ = element->getAttribute("empty") == "1";
        return true;
    }
    int countLayerUsers(const UniqueId& id) const override
    {
        const auto it = users_.find(id);
        return it == users_.end() ? 0 : it->second;
    }

    std::string name() const { return note(); }

    bool empty_ = false;
    bool global_ = false;
    std::map<UniqueId, int> users_;
    // Where the frame calls go, as "name:call first..last"; copies share it.
    std::vector<std::string>* log_ = nullptr;

    // Makes both kinds known to the layer factory.
    static void registerKinds()
    {
        MetaData::registerKind(TYPE_STRING_, [] { return static_cast<MetaData*>(new StackLayer); });
        MetaData::registerKind(GLOBAL_TYPE_STRING_, [] { return static_cast<MetaData*>(new StackLayer("", true)); });
    }

private:
    void record(const char* call, int first, int last)
    {
        if (log_)
            log_->push_back(name() + ":" + call + " " + std::to_string(first) + ".." + std::to_string(last));
    }
};
