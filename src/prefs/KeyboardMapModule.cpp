#include "prefs/KeyboardMapModule.h"

#include <cctype>

KeyboardMapModule::KeyboardMapModule() = default;

KeyboardMapModule::~KeyboardMapModule() = default;

bool KeyboardMapModule::addKey(int index, const std::string& entryName, const std::string& description,
                               int32_t key, int32_t modifiers)
{
    if (index < 0)
        return false;
    if (index >= numEntries())
        entries_.resize(static_cast<size_t>(index) + 1);

    std::string action = entryName;
    if (!action.empty())
        action[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(action[0])));
    std::string identifier;
    for (char c : name() + action)
        if (c != ' ')
            identifier += c;

    KeyboardMapKey& e = entries_[static_cast<size_t>(index)];
    e.identifier = identifier;
    e.description = description;
    e.defaultKey = e.key = key;
    e.defaultModifiers = e.modifiers = modifiers;
    return true;
}

bool KeyboardMapModule::setKey(int index, int32_t key, int32_t modifiers)
{
    if (index < 0 || index >= numEntries() || entries_[static_cast<size_t>(index)].identifier.empty())
        return false;
    KeyboardMapKey& e = entries_[static_cast<size_t>(index)];
    e.key = key;
    e.modifiers = modifiers;
    return true;
}

const KeyboardMapKey& KeyboardMapModule::entry(int index) const
{
    static const KeyboardMapKey empty;
    if (index < 0 || index >= numEntries())
        return empty;
    return entries_[static_cast<size_t>(index)];
}
