#include "prefs/KeyboardMap.h"

#include "prefs/KeyboardMapModule.h"

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<KeyboardMapModule>>& modules()
{
    // Lives until process exit, which deletes every registered module.
    static std::vector<std::unique_ptr<KeyboardMapModule>> list;
    return list;
}

} // namespace

bool KeyboardMap::addModule(KeyboardMapModule* module)
{
    if (!module)
        return true;
    for (const auto& m : modules())
        if (m->name() == module->name())
            return false;
    modules().emplace_back(module);
    return true;
}

int KeyboardMap::numModules()
{
    return static_cast<int>(modules().size());
}

KeyboardMapModule* KeyboardMap::module(int position)
{
    if (position < 0 || position >= numModules())
        return nullptr;
    return modules()[static_cast<size_t>(position)].get();
}

unsigned KeyboardMap::totalEntries()
{
    unsigned total = 0;
    for (const auto& m : modules())
        total += static_cast<unsigned>(m->numEntries());
    return total;
}

std::string KeyboardMap::entryName(unsigned position)
{
    for (const auto& m : modules()) {
        const unsigned n = static_cast<unsigned>(m->numEntries());
        if (position < n)
            return m->entry(static_cast<int>(position)).identifier;
        position -= n;
    }
    return std::string();
}
