#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// One rebindable keyboard action of a module.
struct KeyboardMapKey {
    // Unique across the program; empty marks an empty slot.
    std::string identifier;
    std::string description;
    // The toolkit's key code without modifier bits (0: no key) and its
    // modifier flags (Shift 0x02000000, Ctrl 0x04000000, Alt 0x08000000,
    // Meta 0x10000000).
    int32_t defaultKey = 0;
    int32_t defaultModifiers = 0;
    int32_t key = 0;
    int32_t modifiers = 0;
};

// One context of the keyboard map ("General", "Media Bins", one per node
// editor): a numbered list of actions, each with a default and a current
// binding. Concrete modules name themselves and add their entries.
class KeyboardMapModule
{
public:
    KeyboardMapModule();
    virtual ~KeyboardMapModule();

    KeyboardMapModule(const KeyboardMapModule&) = delete;
    KeyboardMapModule& operator=(const KeyboardMapModule&) = delete;

    // The name shown to users, e.g. "Media Bins".
    virtual QString displayName() const = 0;
    // The context name used by every look-up, e.g. "MediaBins".
    virtual const std::string& name() const = 0;

    // Grows the list with empty slots up to the index, then sets the entry:
    // identifier = module name + entry name with its first letter upper-cased,
    // blanks removed; default and current binding = (key, modifiers).
    bool addKey(int index, const std::string& entryName, const std::string& description, int32_t key,
                int32_t modifiers);
    // Sets the current binding; false, changing nothing, for an index outside
    // the list or an empty slot.
    bool setKey(int index, int32_t key, int32_t modifiers);

    int numEntries() const { return static_cast<int>(entries_.size()); }
    // The entry at the index; an empty entry for an index outside the list.
    const KeyboardMapKey& entry(int index) const;

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

private:
    bool enabled_ = false;
    std::vector<KeyboardMapKey> entries_;
};
