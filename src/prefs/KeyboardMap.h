#pragma once

#include <string>

class KeyboardMapModule;

// The program's one registry of rebindable keyboard shortcuts: the modules in
// registration order, owned by the map until the process ends. Modules are
// registered while the main window is built, before the preferences are
// read, and the list does not change afterwards.
//
// The flat order (modules in order, each module's entries in index order,
// empty slots included) is the order in which the keyboard preferences keep
// one binding per entry.
class KeyboardMap
{
public:
    KeyboardMap() = delete;

    // Appends the module and takes ownership. A null module is ignored
    // (true); a module whose name is already registered is refused (false)
    // and stays with the caller.
    static bool addModule(KeyboardMapModule* module);

    static int numModules();
    // The module at the position, null outside the list.
    static KeyboardMapModule* module(int position);

    // Entries over all modules, empty slots included.
    static unsigned totalEntries();
    // The identifier at a flat position; empty for an empty slot or a
    // position beyond the last entry.
    static std::string entryName(unsigned position);
};
