#pragma once

#include <memory>
#include <string>
#include <vector>

class ColourLUT;
class XMLElement;

// The registry of colour LUT kinds: one prototype per type name, from which
// LUTs are made by name or from a "lut" element. Created on first use with
// the built-in kinds, then the LUT modules and colour plug-ins of the two
// plug-in folders; deleted by the exit clean-up list.
//
// Used on the GUI thread only: its first use comes from building the main
// window, so creation never races.
class ColourLUTManager
{
public:
    static ColourLUTManager* instance();
    // The exit clean-up: deletes the manager when there is one.
    static void destroyColourLUTManager();

    virtual ~ColourLUTManager();
    ColourLUTManager(const ColourLUTManager&) = delete;
    ColourLUTManager& operator=(const ColourLUTManager&) = delete;

    // Keeps a clone of the LUT as the prototype of its type unless a
    // prototype of that type with a lower priority number is registered; a
    // later registration of equal priority replaces the earlier one and goes
    // after every prototype of equal priority.
    bool registerType(const ColourLUT& lut);
    // The prototype whose type equals the name ignoring ASCII case; owned by
    // the manager, callers clone it.
    ColourLUT* findType(const std::string& type) const;
    // A new LUT (the caller owns it) from a "lut" element: a clone of the
    // prototype its "type" names, which then reads the element; returned
    // whatever that read reports. Null for no element, another name, no
    // "type", the type "null" or an unknown type.
    ColourLUT* createFromXML(const XMLElement* element) const;

    // Loads the LUT modules of a folder and its sub-folders. Only shared
    // libraries ("*.so") that pass ModuleFileCheck (nobody but the user or
    // root could have put them there) are loaded; each load and each refusal
    // is reported.
    void loadModules(const std::string& folder);

    int getNumTypes() const { return int(types_.size()); }
    // 0 <= index < getNumTypes().
    ColourLUT* getType(int index) const { return types_[size_t(index)].get(); }

private:
    ColourLUTManager();
    void registerBuiltinTypes();
    void loadModulesIn(const std::string& root, const std::string& folder, int depth);

    std::vector<std::unique_ptr<ColourLUT>> types_;
};
